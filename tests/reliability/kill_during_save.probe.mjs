// SIGKILL at random moments while saves are being answered: after every kill "notes.json" must
// parse and hold every save that had been answered. The program is started afresh for each kill.

import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import { descendants, invoke, makeHome, removeHome, sleep, start, waitFor, waitForTree } from '../e2e/desktop/lib/program.mjs'
import { count, report } from './counts.mjs'

const KILLS = count('WISPLET_RELIABILITY_KILLS', 200)

test(`${KILLS} kills during saves lose no answered save`, { timeout: KILLS * 30000 }, async () => {
  const home = makeHome()
  fs.mkdirSync(home.appData, { recursive: true })
  // Enough notes that a write takes a while, so that kills land inside writes too.
  const filler = Array.from({ length: 600 }, (_, i) => ({
    id: `filler-${i}`, body: 'x'.repeat(1000), tags: [], pinned: false, deleted: false, hidden: true,
    createdAt: 1, updatedAt: 1,
  }))
  fs.writeFileSync(path.join(home.appData, 'notes.json'), JSON.stringify(filler))
  let version = 1
  let answeredSaves = 0
  const failures = []
  try {
    for (let kill = 0; kill < KILLS; kill++) {
      const program = await start(home)
      const tree = new Set(descendants(program.pid))
      let answered = 0
      let stop = false
      const killAt = Math.floor(Math.random() * 300)
      const saving = (async () => {
        while (!stop) {
          const v = ++version
          const notes = [{ id: 'probe', body: `v${v}`, updatedAt: v }, { id: `n${v % 50}`, body: 'y'.repeat(5000), updatedAt: v }]
          const saved = await invoke(program.automation, 'sync', 'save_notes', { notes }).catch(() => null)
          if (!saved?.ok) break
          answered = v
          answeredSaves++
        }
      })()
      // Once saves are being answered, at a random moment among them.
      await waitFor('a first answered save', () => answered > 0, { every: 5 }).catch(() => {})
      await sleep(killAt)
      program.child.kill('SIGKILL')
      await program.exited
      stop = true
      await saving
      program.automation.close()
      await waitForTree(tree)
      try {
        const stored = JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8'))
        const probe = stored.find((n) => n.id === 'probe')
        if (answered && !(probe && probe.updatedAt >= answered))
          failures.push(`kill ${kill}: answered save ${answered} missing (stored ${probe?.updatedAt})`)
        if (stored.length < filler.length) failures.push(`kill ${kill}: ${stored.length} notes left`)
      } catch (err) {
        failures.push(`kill ${kill}: notes.json unreadable: ${err.message}`)
      }
    }
  } finally {
    report('kill during save', KILLS, failures.length, [`${answeredSaves} answered saves`, ...failures])
    removeHome(home)
  }
  assert.deepEqual(failures, [])
})
