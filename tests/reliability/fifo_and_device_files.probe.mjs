// "notes.json" and "settings.json" as things no notes file is: a FIFO (which blocks whoever opens
// it), devices that never end, a directory, a file above the size cap. The program never blocks or
// grows without bound: the library window opens and tells, the tray answers, the files stay.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import { connect, invoke, launch, makeHome, removeHome, stop, waitForPage } from '../e2e/desktop/lib/program.mjs'
import { report } from './counts.mjs'

const kinds = [
  ['FIFO', (file) => execFileSync('mkfifo', [file])],
  ['/dev/zero', (file) => fs.symlinkSync('/dev/zero', file)],
  ['/dev/urandom', (file) => fs.symlinkSync('/dev/urandom', file)],
  ['directory', (file) => fs.mkdirSync(file)],
  ['300 MB sparse file', (file) => { fs.writeFileSync(file, '['); fs.truncateSync(file, 300 * 1024 * 1024) }],
]

function residentMegabytes(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8')
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024
}

test('special files in place of the notes and settings files', { timeout: 600000 }, async () => {
  const failures = []
  let tries = 0
  for (const [what, make] of kinds) {
    for (const name of ['notes.json', 'settings.json']) {
      tries++
      const home = makeHome()
      fs.mkdirSync(home.appData, { recursive: true })
      const file = path.join(home.appData, name)
      make(file)
      const before = fs.lstatSync(file)
      const program = launch(home)
      try {
        program.automation = await connect(home)
        // With unreadable notes the library opens; with unreadable settings the bars do, as usual.
        await waitForPage(program.automation, name === 'notes.json' ? 'library' : 'sync')
        await program.automation.tray('library')
        await waitForPage(program.automation, 'library')
        const loaded = await invoke(program.automation, 'library', 'load_settings')
        if (name === 'settings.json' && JSON.stringify(loaded.value) !== '{}') failures.push(`${what} ${name}: settings ${JSON.stringify(loaded)}`)
        const rss = residentMegabytes(program.pid)
        if (rss > 1024) failures.push(`${what} ${name}: ${Math.round(rss)} MB resident`)
        const after = fs.lstatSync(file)
        if (after.ino !== before.ino || after.mode !== before.mode) failures.push(`${what} ${name}: replaced`)
      } catch (err) {
        failures.push(`${what} ${name}: ${err.message}`)
      } finally {
        await stop(program)
        removeHome(home)
      }
    }
  }
  report('special files', tries, failures.length, failures)
  assert.deepEqual(failures, [])
})
