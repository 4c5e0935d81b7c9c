// Each way the program is ended, repeated: an edit typed just before tray quit, SIGTERM, SIGHUP
// and SIGINT is on disk afterwards and the exit code is 0. And quit and restart asked for close
// together: the process ends with 0 every time, without a crash, with at most one successor.

import assert from 'node:assert/strict'
import fs from 'node:fs'
import { test } from 'node:test'

import { openEditor, programEnds as ends, readNotes, typeThenEnd } from '../e2e/desktop/lib/editing.mjs'
import { PROGRAM, commandLine, isRunning, makeHome, removeHome, start, stop, waitFor } from '../e2e/desktop/lib/program.mjs'
import { count, report } from './counts.mjs'

const EDITS = count('WISPLET_RELIABILITY_EDITS', 5)
const RACES = count('WISPLET_RELIABILITY_RACES', 20)

for (const [name, end] of ends) {
  test(`${EDITS} edits typed just before ${name}`, { timeout: EDITS * 60000 }, async () => {
    const failures = []
    for (let i = 0; i < EDITS; i++) {
      const home = makeHome()
      let program
      try {
        program = await start(home)
        const id = await openEditor(program)
        const text = `typed-${i}-before-${name.replace(/\W+/g, '-')}`
        const { ended } = await typeThenEnd(program, id, text, () => end(program))
        if (ended.code !== 0 || ended.signal !== null) failures.push(`run ${i}: ended ${JSON.stringify(ended)}`)
        if (!readNotes(home).find((n) => n.id === id)?.body?.includes(text)) failures.push(`run ${i}: the edit was lost`)
      } catch (err) {
        failures.push(`run ${i}: ${err.message}`)
      } finally {
        if (program) await stop(program)
        removeHome(home)
      }
    }
    report(`edit before ${name}`, EDITS, failures.length, failures)
    assert.deepEqual(failures, [])
  })
}

function successorsOf(pid) {
  const found = []
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const args = commandLine(Number(entry))
      if (args[0] === fs.realpathSync(PROGRAM) && args.includes(`--after-exit=${pid}`)) found.push(Number(entry))
    } catch {}
  }
  return found
}

test(`${RACES} runs each of quit and restart asked for together`, { timeout: RACES * 4 * 60000 }, async () => {
  const pairs = [['quit', 'restart'], ['restart', 'quit'], ['quit', 'quit'], ['restart', 'restart']]
  const failures = []
  let tries = 0
  for (const [a, b] of pairs) {
    for (let i = 0; i < RACES; i++) {
      tries++
      const home = makeHome()
      let program
      let successors = []
      try {
        program = await start(home)
        await Promise.all([program.automation.tray(a), program.automation.tray(b)].map((p) => p.catch(() => {})))
        const ended = await program.exited
        if (ended.code !== 0 || ended.signal !== null) failures.push(`${a}+${b} ${i}: ended ${JSON.stringify(ended)}`)
        if (a === 'restart' || b === 'restart') {
          // A successor, once started, waits for this process and then runs: exactly one of them.
          await waitFor('a successor', () => successorsOf(program.pid).length > 0, { timeout: 10000 }).catch(() => {})
        }
        successors = successorsOf(program.pid)
        const expected = a === 'quit' && b === 'quit' ? 0 : a === 'restart' && b === 'restart' ? 1 : null
        if (successors.length > 1 || (expected !== null && successors.length !== expected))
          failures.push(`${a}+${b} ${i}: ${successors.length} successors`)
      } catch (err) {
        failures.push(`${a}+${b} ${i}: ${err.message}`)
      } finally {
        if (program) await stop(program)
        for (const pid of successors) {
          try { process.kill(pid, 'SIGTERM') } catch {}
          await waitFor('the successor to end', () => !isRunning(pid), { timeout: 20000 }).catch(() => {
            try { process.kill(pid, 'SIGKILL') } catch {}
          })
        }
        removeHome(home)
      }
    }
  }
  report('quit and restart together', tries, failures.length, failures)
  assert.deepEqual(failures, [])
})
