// Opening the site file that answers a request. A file is read through the descriptor it was
// opened with, and its tag and size come from that same descriptor, so a file replaced during a
// deploy is served whole as it was when opened, never as a mix of the old file and the new one.
import { constants } from 'node:fs'
import { open, realpath } from 'node:fs/promises'
import { join, sep } from 'node:path'

/**
 * The regular file under the site folder `site` (a real path) for the site file `file`, opened, or
 * null. Symbolic links that lead out of the folder count as missing, like any other path outside
 * it. The caller closes it.
 */
export async function openSiteFile(site, file) {
  let handle
  try {
    const real = await realpath(join(site, file))
    if (!real.startsWith(site + sep)) return null
    // Never blocks on a named pipe; for a regular file the flag changes nothing.
    handle = await open(real, constants.O_RDONLY | constants.O_NONBLOCK)
    const info = await handle.stat()
    if (!info.isFile()) {
      await handle.close()
      return null
    }
    const opened = handle
    return {
      path: real,
      info,
      tag: `W/"${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}"`,
      read: () => opened.readFile(),
      close: () => opened.close(),
    }
  } catch {
    await handle?.close().catch(() => {})
    return null
  }
}
