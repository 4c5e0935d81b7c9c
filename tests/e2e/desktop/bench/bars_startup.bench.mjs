// Start-up with many notes: from launching the program until the first bar and until the bar of
// every visible note is shown (each page places its own hidden bar and shows it), for 1, 50 and
// 200 visible notes; the memory of the whole process tree (the web engine's processes included)
// once the pages have settled, in all and per bar, with its anonymous part (the shared libraries'
// share of PSS moves with whatever else runs on the machine); and the CPU time the tree spends
// over 20 s of idling, from 5 s after the last bar showed (the engine still collects the garbage
// of start-up) and again from 30 s after.
//   bash tests/e2e/run.sh --bench bars_startup
//
// Beside each figure: the target it is held to, and the reference figure of a native GTK note
// program as measured in the issue that set the targets (not run here), with the ratio.

import { execFileSync, spawn } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'

import { connect, descendants, launch, makeHome, removeHome, sleep, stop, waitFor, writeNotesFile } from '../lib/program.mjs'
import { printMemory, treeMemory } from './measure.mjs'

const COUNTS = (process.env.WISPLET_BENCH_BARS ?? '1,50,200').split(',').map(Number)
const IDLE_MS = 20000
const SETTLE_MS = 5000
const LATE_SETTLE_MS = 30000

// Reference figures from the issue, by note count: first note visible, every note visible (ms),
// PSS (MiB), idle cpu-s over 20 s.
const REFERENCE = {
  1: { first: 245, all: 245, pss: 20 },
  50: { first: 253, all: 1001, pss: 42, idle: 0.02 },
}
// Targets: every bar shown (ms), PSS (MiB), idle cpu-s over 20 s; the first bar within twice the
// reference; each bar beyond the first at most 2.5 MiB.
const TARGET = {
  50: { all: 2000, pss: 180, idle: 0.05 },
  200: { all: 5000 },
}
const TARGET_PER_BAR_MIB = 2.5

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
  writeNotesFile(home, notes)
}

async function shownBars(auto) {
  return (await auto.shown()).filter((label) => label.startsWith('note-')).length
}

/** User and system CPU time of the program and every process it started, in seconds. */
function treeCpuSeconds(pid) {
  const ticksPerSecond = 100
  let ticks = 0
  for (const p of [pid, ...descendants(pid)]) {
    try {
      const fields = fs.readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ')
      ticks += Number(fields[11]) + Number(fields[12])
    } catch {
      // The process ended between the listing and the read.
    }
  }
  return ticks / ticksPerSecond
}

function beside(value, target, reference) {
  const notes = []
  if (target !== undefined) notes.push(`target ≤ ${target}`)
  if (reference !== undefined) notes.push(`reference from the issue ${reference}, ${(value / reference).toFixed(1)}×`)
  return notes.length ? ` (${notes.join('; ')})` : ''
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
    let firstMs = null
    await waitFor(`${count} bars on screen`, async () => {
      const shown = await shownBars(program.automation)
      if (shown > 0 && firstMs === null) firstMs = Date.now() - launchedAt
      return shown >= count
    }, { timeout: 180000, every: 20 })
    const allMs = Date.now() - launchedAt
    await sleep(SETTLE_MS)
    const memory = treeMemory(program.pid)
    let cpuBefore = treeCpuSeconds(program.pid)
    await sleep(IDLE_MS)
    const idle = treeCpuSeconds(program.pid) - cpuBefore
    await sleep(LATE_SETTLE_MS - SETTLE_MS - IDLE_MS)
    cpuBefore = treeCpuSeconds(program.pid)
    await sleep(IDLE_MS)
    const lateIdle = treeCpuSeconds(program.pid) - cpuBefore
    const expands = await measureExpands(program.automation, count)
    await stop(program)
    const ref = REFERENCE[count] ?? {}
    const target = TARGET[count] ?? {}
    console.log(`${count} bars:`)
    console.log(`  first bar shown ${firstMs} ms after launch${beside(firstMs, ref.first && 2 * ref.first, ref.first)}`)
    console.log(`  every bar shown ${allMs} ms after launch${beside(allMs, target.all, ref.all)}`)
    printMemory(`  memory ${SETTLE_MS / 1000} s after every bar was shown`, memory)
    console.log(`  memory total ${memory.totalMiB.toFixed(1)} MiB${beside(memory.totalMiB, target.pss, ref.pss)}`)
    console.log(`  idle CPU over ${IDLE_MS / 1000} s from ${SETTLE_MS / 1000} s after: ${idle.toFixed(2)} cpu-s${beside(idle, target.idle, ref.idle)}`)
    console.log(`  idle CPU over ${IDLE_MS / 1000} s from ${LATE_SETTLE_MS / 1000} s after: ${lateIdle.toFixed(2)} cpu-s${beside(lateIdle, target.idle, ref.idle)}`)
    printExpands(expands)
    if (first && count > first.count) {
      const perBar = (memory.totalMiB - first.totalMiB) / (count - first.count)
      const anonPerBar = (memory.anonMiB - first.anonMiB) / (count - first.count)
      const msPerBar = (allMs - first.allMs) / (count - first.count)
      console.log(`  each bar beyond ${first.count}: ${perBar.toFixed(2)} MiB PSS (target ≤ ${TARGET_PER_BAR_MIB}), ` +
        `${anonPerBar.toFixed(2)} MiB anonymous, ${msPerBar.toFixed(1)} ms`)
    }
    first ??= { count, allMs, totalMiB: memory.totalMiB, anonMiB: memory.anonMiB }
  } finally {
    removeHome(home)
  }
}

// First and later expands: a real double-click on a bar that was never touched, timed from the
// second mouse-down reaching the page to the window at the panel size with the panel drawn, and
// to the editor holding the focus (ready to type); then Escape and a second double-click on the
// same bar. A few bars per run, the median printed beside the targets.
const EXPAND_SAMPLES = 5
const EXPAND_TARGET = { panel: 50, editor: 150, later: 50 }
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

/** In the page: when each mouse-down arrived, when the panel was drawn, when the editor took the focus. */
const EXPAND_PROBE = `
  const marks = { downs: [], panel: null, editor: null }
  window.__expandMarks = marks
  const now = () => performance.timeOrigin + performance.now()
  addEventListener('mousedown', () => marks.downs.push(now()), true)
  new MutationObserver(() => {
    if (marks.panel === null && document.querySelector('.panel') !== null) marks.panel = now()
  }).observe(document.getElementById('root'), { childList: true, subtree: true })
  document.addEventListener('focusin', (event) => {
    if (marks.editor === null && event.target.closest?.('.ProseMirror')) marks.editor = now()
  })
  return true`

const RESET_MARKS = `
  const marks = window.__expandMarks
  marks.downs = []; marks.panel = null; marks.editor = null
  return true`

async function doubleClickTimed(auto, bar, panelSize) {
  const clicking = new Promise((resolve) => spawn('xdotool', ['click', '--repeat', '2', '--delay', '100', '1']).on('exit', resolve))
  let windowAt = null
  await waitFor('the panel size', async () => {
    const w = (await auto.windows()).find((x) => x.label === bar.label)
    if (!(w && w.w === panelSize.w && w.h === panelSize.h)) return false
    windowAt = performance.timeOrigin + performance.now()
    return true
  }, { timeout: 20000, every: 5 })
  await waitFor('the editor focused', async () => (await auto.eval(bar.label, 'return window.__expandMarks.editor !== null')), { timeout: 20000, every: 5 })
  await clicking
  const marks = await auto.eval(bar.label, 'return window.__expandMarks')
  const second = marks.downs[1]
  return { panel: Math.max(windowAt, marks.panel) - second, editor: marks.editor - second }
}

async function collapse(auto, bar) {
  execFileSync('xdotool', ['key', 'Escape'])
  await waitFor('the bar again', async () => {
    const w = (await auto.windows()).find((x) => x.label === bar.label)
    return w && w.h < 100
  }, { timeout: 20000 })
  // The double-click rule: the next press must not count as the second half of the last one.
  await sleep(600)
}

async function measureExpands(auto, count) {
  const bars = (await auto.windows()).filter((w) => w.label.startsWith('note-') && w.visible).slice(0, EXPAND_SAMPLES)
  const scale = (await auto.monitors()).find((m) => m.primary)?.scale ?? 1
  const panelSize = { w: Math.round(360 * scale), h: Math.round(480 * scale) }
  const first = []
  const later = []
  for (const bar of bars) {
    try {
      await auto.eval(bar.label, EXPAND_PROBE)
      execFileSync('xdotool', ['mousemove', Math.round(bar.x + bar.w / 2), Math.round(bar.y + bar.h / 2)].map(String))
      await sleep(300)
      await auto.eval(bar.label, RESET_MARKS)
      first.push(await doubleClickTimed(auto, bar, panelSize))
      await collapse(auto, bar)
      execFileSync('xdotool', ['mousemove', Math.round(bar.x + bar.w / 2), Math.round(bar.y + bar.h / 2)].map(String))
      await sleep(300)
      await auto.eval(bar.label, RESET_MARKS)
      later.push(await doubleClickTimed(auto, bar, panelSize))
      await collapse(auto, bar)
    } catch (failure) {
      console.log(`  expand of ${bar.label} not measured: ${failure.message}`)
    }
  }
  return { count, first, later }
}

function printExpands({ first, later }) {
  if (first.length === 0) return
  const figure = (xs, key) => `${median(xs.map((x) => x[key])).toFixed(0)} ms`
  console.log(`  first expand over ${first.length} bars (median, from the second press): panel drawn at full size ` +
    `${figure(first, 'panel')} (target ≤ ${EXPAND_TARGET.panel}), editor ready to type ${figure(first, 'editor')} (target ≤ ${EXPAND_TARGET.editor})`)
  if (later.length > 0) {
    console.log(`  later expand: panel ${figure(later, 'panel')} (target ≤ ${EXPAND_TARGET.later}), editor ${figure(later, 'editor')}`)
  }
}

for (const count of COUNTS) await measure(count)
