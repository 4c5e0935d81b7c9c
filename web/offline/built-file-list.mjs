// The service worker stores every built file of the app when it installs, lazily loaded chunks
// included, so the build writes their list into the worker's script. A new deploy so also brings a
// changed worker, which is what makes browsers install it.
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'

const WORKER = 'sw.js'
const LIST_LINE = /^const BUILT_FILES = \[\]$/m

/** The worker's source with `files` (site paths) written into its list. */
export function withBuiltFileList(source, files) {
  if (!LIST_LINE.test(source)) throw new Error(`${WORKER} has no line "const BUILT_FILES = []" to fill`)
  return source.replace(LIST_LINE, () => `const BUILT_FILES = ${JSON.stringify(files)}`)
}

/** A build step: after the output is written, fills the worker's list with every "/assets/" file. */
export function builtFileList() {
  return {
    name: 'wisplet-built-file-list',
    apply: 'build',
    async writeBundle(options, bundle) {
      const files = Object.keys(bundle)
        .filter((name) => name.startsWith('assets/'))
        .sort()
        .map((name) => `/${name}`)
      const worker = join(options.dir, WORKER)
      await writeFile(worker, withBuiltFileList(await readFile(worker, 'utf8'), files))
    },
  }
}
