// A second launch while the first instance is stopped: it never runs beside it. While the first
// stays stopped, the launch gives up with a message and exit code 101 and writes nothing; once the
// first is resumed in time, the launch is handed over. Either way one process holds the notes.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import { invoke, isRunning, launch, makeHome, removeHome, start, stop, waitFor } from '../e2e/desktop/lib/program.mjs'
import { count, report } from './counts.mjs'

const TRIES = count('WISPLET_RELIABILITY_STOPS', 3)

test(`a launch beside a stopped instance, ${TRIES} times each way`, { timeout: TRIES * 120000 }, async () => {
  const failures = []
  let tries = 0
  for (let i = 0; i < TRIES; i++) {
    for (const resume of [false, true]) {
      tries++
      const home = makeHome()
      const first = await start(home)
      let second
      try {
        const note = { id: `kept-${i}`, body: 'answered before the stop', updatedAt: 1 }
        assert.ok((await invoke(first.automation, 'sync', 'save_notes', { notes: [note] })).ok)
        const file = path.join(home.appData, 'notes.json')
        const before = fs.readFileSync(file, 'utf8')
        process.kill(first.pid, 'SIGSTOP')
        second = launch(home)
        if (resume) {
          await waitFor('the second launch to start waiting', () => isRunning(second.pid))
          await new Promise((r) => setTimeout(r, 2000))
          process.kill(first.pid, 'SIGCONT')
        }
        const end = await second.exited
        if (!resume) {
          if (end.code !== 101 || !/does not answer; giving up/.test(second.output()))
            failures.push(`stopped: ended ${JSON.stringify(end)}: ${second.output().slice(-300)}`)
          if (fs.readFileSync(file, 'utf8') !== before) failures.push('stopped: the second launch wrote notes.json')
          process.kill(first.pid, 'SIGCONT')
        } else if (end.code !== 0) {
          failures.push(`resumed: ended ${JSON.stringify(end)}`)
        }
        const after = await invoke(first.automation, 'sync', 'save_notes', { notes: [{ ...note, id: `after-${i}` }] })
        const stored = JSON.parse(fs.readFileSync(file, 'utf8')).map((n) => n.id)
        if (!after.ok || !stored.includes(`kept-${i}`) || !stored.includes(`after-${i}`))
          failures.push(`${resume ? 'resumed' : 'stopped'}: the first instance lost a save: ${stored}`)
        try {
          execFileSync('flock', ['--nonblock', path.join(home.appData, 'lock'), 'true'])
          failures.push('the writer lock was free while the first instance ran')
        } catch {}
      } finally {
        try { process.kill(first.pid, 'SIGCONT') } catch {}
        if (second && isRunning(second.pid)) second.child.kill('SIGKILL')
        await stop(first)
        removeHome(home)
      }
    }
  }
  report('stopped first instance', tries, failures.length, failures)
  assert.deepEqual(failures, [])
})
