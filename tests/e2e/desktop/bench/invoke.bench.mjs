// The round trip of a page's invoke: 1,000 load_notes in a row from the "sync" page over a notes
// file of 1,000 notes (hidden, so no bar windows), median and tail, with the process tree's memory.
// Then what one small call (a window command, as most of a bar's start-up calls are) costs in CPU
// time: 2,000 of them, one after the other and all sent at once, in the web process (where every
// page of the program runs) and in the shell.
//   bash tests/e2e/run.sh --bench invoke

import fs from 'node:fs'
import path from 'node:path'

import { descendants, makeHome, removeHome, start, stop, writeNotesFile } from '../lib/program.mjs'
import { percentile, printMemory, processCpuSeconds, treeMemory } from './measure.mjs'

const NOTES = 1000
const CALLS = 1000
const SMALL_CALLS = 2000

function notesFile() {
  const now = Date.UTC(2026, 0, 1)
  return Array.from({ length: NOTES }, (_, i) => ({
    id: `bench-${i}`,
    body: `Note ${i}\nA line of text for note ${i}, long enough to look like a real note.`,
    html: `<p>Note ${i}</p><p>A line of text for note ${i}, long enough to look like a real note.</p>`,
    tags: i % 3 ? ['work'] : ['home', 'ideas'],
    pinned: i % 10 === 0,
    deleted: false,
    purged: false,
    color: 'yellow',
    createdAt: now + i,
    updatedAt: now + i,
    hidden: true,
  }))
}

async function main() {
  const home = makeHome()
  writeNotesFile(home, notesFile())
  const program = await start(home)
  try {
    const times = await program.automation.eval('sync', `
      const ipc = window.__WISPLET_IPC__
      const times = []
      for (let i = 0; i < ${CALLS}; i++) {
        const t = performance.now()
        const notes = await ipc.invoke('load_notes')
        times.push(performance.now() - t)
        if (notes.length !== ${NOTES}) throw new Error('load_notes answered ' + notes.length + ' notes')
      }
      return times`)
    const ms = (v) => v.toFixed(2)
    console.log(`invoke round trip, load_notes of ${NOTES} notes x ${CALLS}: median ${ms(percentile(times, 50))} ms, ` +
      `p90 ${ms(percentile(times, 90))} ms, p99 ${ms(percentile(times, 99))} ms, max ${ms(Math.max(...times))} ms`)
    printMemory(`memory after the calls (${NOTES} notes)`, treeMemory(program.pid))
    await measureSmallCalls(program)
  } finally {
    await stop(program)
    removeHome(home)
  }
}

/** The web engine's processes, by the CPU time each has used: the busiest is the pages' one. */
function webProcess(pid) {
  const processes = descendants(pid).map((p) => ({ pid: p, cpu: processCpuSeconds(p) }))
  return processes.sort((a, b) => b.cpu - a.cpu)[0].pid
}

async function measureSmallCalls(program) {
  const web = webProcess(program.pid)
  for (const together of [false, true]) {
    const before = { web: processCpuSeconds(web), shell: processCpuSeconds(program.pid) }
    const ms = await program.automation.eval('sync', `
      const ipc = window.__WISPLET_IPC__
      const t = performance.now()
      if (${together}) await Promise.all(Array.from({ length: ${SMALL_CALLS} }, () => ipc.invoke('plugin:window|scale_factor')))
      else for (let i = 0; i < ${SMALL_CALLS}; i++) await ipc.invoke('plugin:window|scale_factor')
      return performance.now() - t`)
    const per = (seconds) => ((seconds * 1e6) / SMALL_CALLS).toFixed(0)
    console.log(`small call (plugin:window|scale_factor) x ${SMALL_CALLS}, ${together ? 'all sent at once' : 'one after the other'}: ` +
      `${(ms / SMALL_CALLS).toFixed(3)} ms each; CPU per call: web process ${per(processCpuSeconds(web) - before.web)} µs, ` +
      `shell ${per(processCpuSeconds(program.pid) - before.shell)} µs`)
  }
}

await main()
