// What one collection asked for after a destroyed bar costs the web process with 50 bars up: the
// milliseconds the collection took there (its own report) and the CPU the web process spent from
// the bar's end until the collection was done, less what it spends idle in as long a time.
// Three rounds, one bar trashed in each; medians.
//   bash tests/e2e/run.sh --bench collection

import fs from 'node:fs'
import os from 'node:os'

import { descendants, invoke, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage, writeNotesFile } from '../lib/program.mjs'
import { median, processCpuSeconds } from './measure.mjs'

const BARS = 50
const ROUNDS = 3
const IDLE_MS = 3000

const webProcesses = (pid) => descendants(pid).filter((p) => {
  try {
    return fs.readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces')
  } catch {
    return false
  }
})
const webCpu = (pid) => webProcesses(pid).reduce((sum, p) => sum + processCpuSeconds(p), 0)

const now = Date.now()
const notes = Array.from({ length: BARS + ROUNDS }, (_, i) => ({
  id: `collect-${String(i).padStart(3, '0')}`,
  body: `메모 ${i + 1}\n둘째 줄`,
  tags: [],
  pinned: false,
  deleted: false,
  createdAt: now - i * 1000,
  updatedAt: now - i * 1000,
}))

const home = makeHome()
writeNotesFile(home, notes)
const program = await start(home)
const rounds = []
try {
  const auto = program.automation
  for (const note of notes) await waitForPage(auto, `note-${note.id}`, 120000)
  await sleep(5000) // the start-up's own work done
  for (let round = 0; round < ROUNDS; round++) {
    const idleBefore = webCpu(program.pid)
    await sleep(IDLE_MS)
    const idlePerMs = (webCpu(program.pid) - idleBefore) / IDLE_MS

    const before = await auto.request('collections')
    const note = notes[round]
    const answer = await invoke(auto, 'sync', 'save_notes', { notes: [{ ...note, deleted: true, updatedAt: Date.now() }] })
    if (!answer.ok) throw new Error(JSON.stringify(answer.error))
    await waitFor('the bar to go', async () => !(await auto.windows()).some((w) => w.label === `note-${note.id}`), { every: 20 })
    const goneAt = Date.now()
    const cpuAtGone = webCpu(program.pid)
    const after = await waitFor('the collection', async () => {
      const counts = await auto.request('collections')
      return counts.collected > before.collected && counts
    }, { timeout: 30000, every: 20 })
    const spanMs = Date.now() - goneAt
    const cpuMs = (webCpu(program.pid) - cpuAtGone - idlePerMs * spanMs) * 1000
    rounds.push({ tookMs: after.lastMs, cpuMs, spanMs })
  }
} finally {
  await stop(program)
  removeHome(home)
}

const load = os.loadavg().map((x) => x.toFixed(1)).join(' ')
console.log(`collection after a destroyed bar, ${BARS} bars up (${ROUNDS} rounds, medians; load ${load}): ` +
  `${median(rounds.map((r) => r.tookMs)).toFixed(1)} ms in the web process, ` +
  `its CPU beyond idle from the bar's end to the collection's ${median(rounds.map((r) => r.cpuMs)).toFixed(0)} ms ` +
  `(asked for ${median(rounds.map((r) => r.spanMs)).toFixed(0)} ms after the bar went); ` +
  `rounds: ${rounds.map((r) => `${r.tookMs.toFixed(1)}/${r.cpuMs.toFixed(0)} ms`).join(', ')}`)
