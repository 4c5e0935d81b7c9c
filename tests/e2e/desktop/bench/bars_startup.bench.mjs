// Start-up with many notes: from launching the program until the bar of every visible note is
// shown (each page places its own hidden bar and shows it), for 1, 50 and 200 visible notes, with
// the memory of the whole process tree (the web engine's processes included), per bar.
//   bash tests/e2e/run.sh --bench

import fs from 'node:fs'
import path from 'node:path'

import { launch, connect, makeHome, removeHome, sleep, stop, waitFor } from '../lib/program.mjs'
import { printMemory, treeMemory } from './measure.mjs'

const COUNTS = (process.env.WISPLET_BENCH_BARS ?? '1,50,200').split(',').map(Number)

function writeNotes(home, count) {
  const now = Date.now()
  const notes = Array.from({ length: count }, (_, i) => ({
    id: `bench-${String(i).padStart(4, '0')}`,
    body: `메모 ${i + 1}\n둘째 줄`,
    tags: [],
    pinned: false,
    deleted: false,
    createdAt: now - i * 1000,
    updatedAt: now - i * 1000,
  }))
  fs.mkdirSync(home.appData, { recursive: true })
  fs.writeFileSync(path.join(home.appData, 'notes.json'), JSON.stringify(notes, null, 2))
}

async function barsShown(auto, count) {
  const windows = await auto.windows()
  return windows.filter((w) => w.label.startsWith('note-') && w.visible).length >= count
}

// The first run's figures, so later runs can say what each further bar costs.
let first = null

async function measure(count) {
  const home = makeHome()
  writeNotes(home, count)
  try {
    const launchedAt = Date.now()
    const program = launch(home)
    program.automation = await connect(home)
    await waitFor(`${count} bars on screen`, () => barsShown(program.automation, count),
      { timeout: 180000, every: 50 })
    const ms = Date.now() - launchedAt
    await sleep(2000)  // let the pages settle before memory is read
    const memory = treeMemory(program.pid)
    await stop(program)
    console.log(`${count} bars: every bar shown ${ms} ms after launch (${(ms / count).toFixed(1)} ms per bar)`)
    printMemory(`  memory with ${count} bars`, memory)
    console.log(`  memory per bar: ${(memory.totalMiB / count).toFixed(2)} MiB on average`)
    if (first && count > first.count) {
      const perBar = (memory.totalMiB - first.totalMiB) / (count - first.count)
      const msPerBar = (ms - first.ms) / (count - first.count)
      console.log(`  each bar beyond ${first.count}: ${perBar.toFixed(2)} MiB, ${msPerBar.toFixed(1)} ms`)
    }
    first ??= { count, ms, totalMiB: memory.totalMiB }
  } finally {
    removeHome(home)
  }
}

for (const count of COUNTS) await measure(count)
