// Start-up with many notes: from launching the program until the first bar and until the bar of
// every visible note is shown (each page places its own hidden bar and shows it), for 1, 50 and
// 200 visible notes; the memory of the whole process tree (the web engine's processes included)
// once the pages have settled, in all, for the shell process and per bar, with its anonymous part
// (the shared libraries' share of PSS moves with whatever else runs on the machine); and the CPU
// time the tree spends over 20 s of idling from 10 s after the last bar showed.
// Then the same program with 10,000 notes of which 20 are visible: every bar shown, memory, the
// CPU of the tree for one save, keystroke to "notes.json", idle, and the library's opening.
//   bash tests/e2e/run.sh --bench bars_startup
// WISPLET_BENCH_BARS=1,50 picks the sizes, WISPLET_BENCH_SCALE=0 skips the run at scale, and
// WISPLET_BENCH_LAUNCHES=N measures only the launch: N launches per size one after the other, the
// first and every bar shown of each, the CPU time of the shell and of the web engine's processes
// until then, and their medians (to compare two builds in adjacent rounds,
// WISPLET_BIN names the other program). WISPLET_BENCH_EXPAND_ONLY=1 measures only the expands
// after the bars are shown (no memory or idle figures, no run at scale).
//
// Beside each figure: the target it is held to, and the reference figure of a native GTK note
// program as measured in the issue that set the targets (not run here), with the ratio.

import { execFileSync, spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'

import { openEditor, xdotool } from '../lib/editing.mjs'
import { connect, descendants, invoke, launch, makeHome, removeHome, sleep, stop, waitFor, writeNotesFile } from '../lib/program.mjs'
import { median, printMemory, processCpuSeconds as cpuSeconds, treeMemory } from './measure.mjs'

const COUNTS = (process.env.WISPLET_BENCH_BARS ?? '1,50,200').split(',').filter(Boolean).map(Number)
// Notes in the file for the run at scale (0 skips it), of which SCALE_VISIBLE have bars.
const SCALE_NOTES = Number(process.env.WISPLET_BENCH_SCALE ?? 10000)
const SCALE_VISIBLE = 20
const LAUNCHES = Number(process.env.WISPLET_BENCH_LAUNCHES ?? 0)
const EXPAND_ONLY = process.env.WISPLET_BENCH_EXPAND_ONLY === '1'
const IDLE_MS = 20000
const SETTLE_MS = 10000

// Reference figures from the issue (a native GTK note program with the same visible notes, its
// range over three rounds where it gave one): first note shown, every note shown (ms), PSS of the
// process tree (MiB), idle cpu-s over 20 s.
const REFERENCE = {
  1: { first: '225' },
  50: { first: '188–242', all: '917–929', pss: '41–45', idle: '0.01–0.02' },
}
// Targets of the issue: first note within twice the reference, every note shown (ms), PSS (MiB),
// idle cpu-s over 20 s from 10 s after the last bar.
const TARGET = {
  1: { first: 500 },
  50: { first: 550, all: 1500, pss: 160, idle: 0.03 },
  200: { all: 4000 },
}
const TARGET_PER_BAR_MIB = 1.2
const TARGET_SCALE = { all: 1500, pss: 200, saveCpu: 0.15, keystroke: 600, idle: 0.03, libraryOpen: 400 }
// The figures of the issue before this work, with 10,000 notes and 20 visible bars.
const BEFORE_SCALE = { all: '5,000', pss: '776–920', shell: '381–461', saveCpu: '8.5', keystroke: '800–4,500', libraryOpen: '1,500' }

// `count` two-line notes, of which the first `visible` have bars; the others are hidden, and with
// `padded` each carries about 850 bytes (a 10,000-note file of about 8.5 MB, as in the issue).
function writeNotes(home, count, { visible = count, padded = false } = {}) {
  const now = Date.now()
  const filler = padded ? '가나다라마바사 아자차카타파하 '.repeat(13) : ''
  const notes = Array.from({ length: count }, (_, i) => ({
    id: `bench-${String(i).padStart(5, '0')}`,
    body: `메모 ${i + 1}\n둘째 줄${filler ? ' ' + filler : ''}`,
    ...(padded ? { html: `<p>메모 ${i + 1}</p><p>둘째 줄</p>` } : {}),
    tags: padded ? ['work'] : [],
    pinned: false,
    deleted: false,
    ...(i >= visible ? { hidden: true } : {}),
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
  return [pid, ...descendants(pid)].reduce((sum, p) => sum + cpuSeconds(p), 0)
}

/** The CPU spent so far by the shell process and by the web engine's processes, in seconds. */
function startupCpu(pid) {
  const shell = cpuSeconds(pid)
  return { shell, engine: treeCpuSeconds(pid) - shell }
}

// Figures move with whatever else runs on the machine: each run says how busy it was.
const loadNow = () => `load ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}`

const cpuLine = ({ shell, engine }) => `CPU until then: shell ${shell.toFixed(2)} cpu-s, web engine's processes ${engine.toFixed(2)} cpu-s`

// "(target ≤ T, met; reference R, 2.1×)". A reference given as a range is compared with its middle.
function beside(value, target, reference, referenceLabel = 'reference program') {
  const notes = []
  if (target !== undefined) notes.push(`target ≤ ${target}, ${value <= target ? 'met' : 'NOT met'}`)
  if (reference !== undefined) {
    const bounds = String(reference).replaceAll(',', '').split('–').map(Number)
    const middle = bounds.reduce((a, b) => a + b, 0) / bounds.length
    notes.push(`${referenceLabel} ${reference}${middle > 0 ? `, ${(value / middle).toFixed(1)}×` : ''}`)
  }
  return notes.length ? ` (${notes.join('; ')})` : ''
}

/** The program's own process (the shell), apart from the web engine's. */
function shellPss(memory, pid) {
  return (memory.parts.find((p) => p.pid === pid)?.pssKiB ?? 0) / 1024
}

// The first run's figures, so later runs can say what each further bar costs.
let first = null

/** Launches the program on `home` and waits until `count` bars are shown; the times from launch. */
async function launchUntilShown(home, count) {
  const launchedAt = Date.now()
  const program = launch(home)
  program.automation = await connect(home)
  let firstMs = null
  await waitFor(`${count} bars on screen`, async () => {
    const shown = await shownBars(program.automation)
    if (shown > 0 && firstMs === null) firstMs = Date.now() - launchedAt
    return shown >= count
  }, { timeout: 180000, every: 20 })
  return { program, firstMs, allMs: Date.now() - launchedAt, cpu: startupCpu(program.pid) }
}

/** Per thread of one process, the times it went to sleep of its own accord: its wakeups, in effect. */
function threadWakeups(pid) {
  const counts = new Map()
  try {
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        counts.set(task, Number(fs.readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8').match(/^voluntary_ctxt_switches:\s+(\d+)/m)[1]))
      } catch {} // a thread that ended between the listing and the read
    }
  } catch {}
  return counts
}

/** The wakeups since `before` of the threads there now (a thread started meanwhile counts whole). */
function wakeupsSince(pid, before) {
  let count = 0
  for (const [task, now] of threadWakeups(pid)) count += now - (before.get(task) ?? 0)
  return count
}

const processLabel = (pid) => { try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() } catch { return '?' } }

/**
 * The CPU time of the tree over the idle period, and per process its CPU time and its wakeups,
 * which, unlike CPU time, hardly move with what else runs on the machine.
 */
async function idleActivity(pid) {
  const pids = [pid, ...descendants(pid)]
  const before = pids.map((p) => ({ cpu: cpuSeconds(p), wakeups: threadWakeups(p) }))
  const treeBefore = treeCpuSeconds(pid)
  await sleep(IDLE_MS)
  const parts = pids.map((p, i) => ({ name: processLabel(p), cpu: cpuSeconds(p) - before[i].cpu, wakeups: wakeupsSince(p, before[i].wakeups) }))
  return { total: treeCpuSeconds(pid) - treeBefore, parts }
}

// The always-on-top watchdog's cycle, which comes every 30 s: the UI thread's CPU time for one,
// over a few asked for through automation (a single one is below the clock's tick).
const WATCHDOG_CYCLES = 10

/** Milliseconds of the shell's UI thread (the process's first thread) for one watchdog cycle. */
async function watchdogCycleMs(program) {
  const uiThreadNs = () => Number(fs.readFileSync(`/proc/${program.pid}/schedstat`, 'utf8').split(' ')[0])
  const before = uiThreadNs()
  for (let i = 0; i < WATCHDOG_CYCLES; i++) await program.automation.request('watchdog')
  return (uiThreadNs() - before) / 1e6 / WATCHDOG_CYCLES
}

const watchdogLine = (ms) => `    one always-on-top watchdog cycle (every 30 s): ${ms.toFixed(1)} ms of the shell's UI thread`

const idleLine = ({ parts }) => `    of it: ${parts.map((p) => `${p.name} ${p.cpu.toFixed(2)} cpu-s, ${p.wakeups} wakeups`).join('; ')}`

async function measure(count) {
  const home = makeHome()
  writeNotes(home, count)
  try {
    const { program, firstMs, allMs, cpu } = await launchUntilShown(home, count)
    await sleep(SETTLE_MS)
    const memory = treeMemory(program.pid)
    const idleWork = await idleActivity(program.pid)
    const idle = idleWork.total
    const watchdogMs = await watchdogCycleMs(program)
    const expands = await measureExpands(program.automation, count)
    await stop(program)
    const ref = REFERENCE[count] ?? {}
    const target = TARGET[count] ?? {}
    console.log(`${count} bars (${loadNow()}):`)
    console.log(`  first bar shown ${firstMs} ms after launch${beside(firstMs, target.first, ref.first)}`)
    console.log(`  every bar shown ${allMs} ms after launch${beside(allMs, target.all, ref.all)}; ${cpuLine(cpu)}`)
    printMemory(`  memory ${SETTLE_MS / 1000} s after every bar was shown`, memory)
    console.log(`  memory total ${memory.totalMiB.toFixed(1)} MiB, of it the shell process ${shellPss(memory, program.pid).toFixed(1)} MiB${beside(memory.totalMiB, target.pss, ref.pss)}`)
    console.log(`  idle CPU over ${IDLE_MS / 1000} s from ${SETTLE_MS / 1000} s after: ${idle.toFixed(2)} cpu-s${beside(idle, target.idle, ref.idle)}`)
    console.log(idleLine(idleWork))
    console.log(watchdogLine(watchdogMs))
    printExpands(expands)
    if (first && count > first.count) {
      const perBar = (memory.totalMiB - first.totalMiB) / (count - first.count)
      const anonPerBar = (memory.anonMiB - first.anonMiB) / (count - first.count)
      const msPerBar = (allMs - first.allMs) / (count - first.count)
      console.log(`  each bar beyond ${first.count}: ${perBar.toFixed(2)} MiB PSS${beside(perBar, TARGET_PER_BAR_MIB)}, ` +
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

// Polled every few milliseconds while an expand is timed: only the bar's own window, since a
// listing of every window asks the X server for each one's frame and would keep the shell's UI
// thread busy in proportion to the bars, the very thread the expand's resize goes through.
async function barWindow(auto, bar) {
  return (await auto.request('windows', { label: bar.label }))[0]
}

async function doubleClickTimed(auto, bar, panelSize) {
  const clicking = new Promise((resolve) => spawn('xdotool', ['click', '--repeat', '2', '--delay', '100', '1']).on('exit', resolve))
  let windowAt = null
  await waitFor('the panel size', async () => {
    const w = await barWindow(auto, bar)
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
    const w = await barWindow(auto, bar)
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

// The first bar measured is the first one of the run to make an editor, which also pays for the
// first run of the editor's code in the web process; its figures are printed on their own too.
function printExpands({ first, later }) {
  if (first.length === 0) return
  const ms = (xs, key) => Math.round(median(xs.map((x) => x[key])))
  const figure = (xs, key, target) => `${ms(xs, key)} ms${beside(ms(xs, key), target)}`
  console.log(`  first expand over ${first.length} bars (median, from the second press): panel drawn at full size ` +
    `${figure(first, 'panel', EXPAND_TARGET.panel)}, editor ready to type ${figure(first, 'editor', EXPAND_TARGET.editor)}`)
  if (first.length > 1) {
    console.log(`    of them the run's first editor: panel ${Math.round(first[0].panel)} ms, editor ${Math.round(first[0].editor)} ms`)
  }
  if (later.length > 0) {
    console.log(`  later expand: panel ${figure(later, 'panel', EXPAND_TARGET.later)}, editor ${ms(later, 'editor')} ms`)
  }
}

/** Milliseconds from one key typed into the open editor to "notes.json" being replaced. */
async function keystrokeToFile(home, key) {
  const file = path.join(home.appData, 'notes.json')
  const before = fs.statSync(file).ino
  const typedAt = Date.now()
  xdotool(process.env, 'type', key)
  await waitFor('the key in notes.json', () => fs.statSync(file).ino !== before, { timeout: 30000, every: 5 })
  return Date.now() - typedAt
}

/** Tree CPU of one save from the sync window beyond what the same time idling costs. */
async function saveCpu(program, home) {
  const windowMs = 4000
  const idleBefore = treeCpuSeconds(program.pid)
  await sleep(windowMs)
  const idle = treeCpuSeconds(program.pid) - idleBefore
  const note = { id: 'bench-00005', body: `메모 6\n바뀐 줄 ${Date.now()}`, tags: [], pinned: false, deleted: false, createdAt: 1, updatedAt: Date.now() }
  const cpuBefore = treeCpuSeconds(program.pid)
  const saved = await invoke(program.automation, 'sync', 'save_notes', { notes: [note] })
  if (!saved.ok) throw new Error(JSON.stringify(saved))
  await sleep(windowMs)
  return treeCpuSeconds(program.pid) - cpuBefore - idle
}

/** Milliseconds from asking for the library until it lists notes. */
async function libraryOpen(program) {
  const askedAt = Date.now()
  const asked = await invoke(program.automation, 'sync', 'open_library')
  if (!asked.ok) throw new Error(JSON.stringify(asked))
  // The page answers with its own clock's time when it saw the card, for the breakdown.
  const seenAt = await waitFor('the library listing notes', () => program.automation.eval('library',
    "return document.querySelector('.card, .nl-item') ? performance.now() : false").catch(() => false), { timeout: 60000, every: 10 })
  const ms = Date.now() - askedAt
  const breakdown = await libraryOpenBreakdown(program, askedAt, seenAt).catch((failure) => `not read: ${failure.message}`)
  return { ms, breakdown }
}

// Where the library's opening went, from the page's own clock (each from the ask, in ms): the
// page's navigation start (the window and its view built), when the page itself saw the card (the
// rest, to the figure, is the answer's way back), and its first contentful paint.
async function libraryOpenBreakdown(program, askedAt, seenAt) {
  const timings = await program.automation.eval('library', `
    const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')
    return { origin: performance.timeOrigin, paint: paint ? paint.startTime : null }`)
  const at = (pageMs) => Math.round(timings.origin + pageMs - askedAt)
  return `navigation start ${at(0)}, card in the page ${at(seenAt)}, ` +
    `first contentful paint ${timings.paint === null ? 'not yet' : at(timings.paint)}`
}

async function measureAtScale() {
  const home = makeHome()
  writeNotes(home, SCALE_NOTES, { visible: SCALE_VISIBLE, padded: true })
  const fileMB = fs.statSync(path.join(home.appData, 'notes.json')).size / 1e6
  const BEFORE = 'before this work'
  let program
  try {
    const shown = await launchUntilShown(home, SCALE_VISIBLE)
    program = shown.program
    console.log(`${SCALE_NOTES} notes (${fileMB.toFixed(1)} MB), ${SCALE_VISIBLE} visible (${loadNow()}):`)
    console.log(`  every bar shown ${shown.allMs} ms after launch${beside(shown.allMs, TARGET_SCALE.all, BEFORE_SCALE.all, BEFORE)}; ${cpuLine(shown.cpu)}`)
    await sleep(SETTLE_MS)
    const memory = treeMemory(program.pid)
    printMemory(`  memory ${SETTLE_MS / 1000} s after every bar was shown`, memory)
    console.log(`  memory total ${memory.totalMiB.toFixed(1)} MiB${beside(memory.totalMiB, TARGET_SCALE.pss, BEFORE_SCALE.pss, BEFORE)}`)
    const shell = shellPss(memory, program.pid)
    console.log(`  of it the shell process ${shell.toFixed(1)} MiB${beside(shell, undefined, BEFORE_SCALE.shell, BEFORE)}`)
    const idleWork = await idleActivity(program.pid)
    const idle = idleWork.total
    console.log(`  idle CPU over ${IDLE_MS / 1000} s from ${SETTLE_MS / 1000} s after: ${idle.toFixed(2)} cpu-s${beside(idle, TARGET_SCALE.idle, REFERENCE[50].idle)}`)
    console.log(idleLine(idleWork))
    console.log(watchdogLine(await watchdogCycleMs(program)))
    const save = await saveCpu(program, home)
    console.log(`  one save, CPU of the tree beyond idling: ${save.toFixed(3)} cpu-s${beside(save, TARGET_SCALE.saveCpu, BEFORE_SCALE.saveCpu, BEFORE)}`)
    const library = await libraryOpen(program)
    console.log(`  library open: ${library.ms} ms${beside(library.ms, TARGET_SCALE.libraryOpen, BEFORE_SCALE.libraryOpen, BEFORE)}`)
    console.log(`    of it, from the ask: ${library.breakdown}`)
    await openEditor(program, process.env, { timeout: 120000 })
    const keys = []
    for (const key of 'abcde') {
      keys.push(await keystrokeToFile(home, key))
      await sleep(1500)
    }
    const keyMs = median(keys)
    console.log(`  keystroke to notes.json: median ${keyMs} ms (runs: ${keys.join(' ')})${beside(keyMs, TARGET_SCALE.keystroke, BEFORE_SCALE.keystroke, BEFORE)}`)
  } finally {
    if (program) await stop(program)
    removeHome(home)
  }
}

/** Only the expands, once every bar is shown and the pages have had a moment to settle. */
async function measureExpandsOnly(count) {
  const home = makeHome()
  writeNotes(home, count)
  try {
    const { program } = await launchUntilShown(home, count)
    await sleep(2000)
    const expands = await measureExpands(program.automation, count)
    await stop(program)
    console.log(`${count} bars (${loadNow()}):`)
    printExpands(expands)
    const runs = (xs) => xs.map((x) => `${Math.round(x.panel)}/${Math.round(x.editor)}`).join(' ')
    console.log(`    each (panel/editor ms): first ${runs(expands.first)}; later ${runs(expands.later)}`)
  } finally {
    removeHome(home)
  }
}

/** Only the launch, `LAUNCHES` times over: first and every bar shown, each launch and the median. */
async function measureLaunches(count) {
  const runs = []
  for (let i = 0; i < LAUNCHES; i++) {
    const home = makeHome()
    writeNotes(home, count)
    try {
      const { program, firstMs, allMs, cpu } = await launchUntilShown(home, count)
      await stop(program)
      runs.push({ firstMs, allMs, shellCpu: cpu.shell, engineCpu: cpu.engine })
    } finally {
      removeHome(home)
    }
  }
  const target = TARGET[count] ?? {}
  const ref = REFERENCE[count] ?? {}
  const listed = (key) => runs.map((r) => r[key]).join(' ')
  const firstMs = median(runs.map((r) => r.firstMs))
  const allMs = median(runs.map((r) => r.allMs))
  console.log(`${count} bars, ${LAUNCHES} launches (${loadNow()}):`)
  console.log(`  first bar shown, median ${firstMs} ms (runs: ${listed('firstMs')})${beside(firstMs, target.first, ref.first)}`)
  console.log(`  every bar shown, median ${allMs} ms (runs: ${listed('allMs')})${beside(allMs, target.all, ref.all)}`)
  // CPU time moves less with the machine's load than the times do.
  const cpuRuns = (key) => runs.map((r) => r[key].toFixed(2)).join(' ')
  const cpuMedian = (key) => median(runs.map((r) => r[key])).toFixed(2)
  console.log(`  CPU until every bar shown, median: shell ${cpuMedian('shellCpu')} cpu-s (runs: ${cpuRuns('shellCpu')}), web engine's processes ${cpuMedian('engineCpu')} cpu-s (runs: ${cpuRuns('engineCpu')})`)
}

if (LAUNCHES > 0) {
  for (const count of COUNTS) await measureLaunches(count)
} else if (EXPAND_ONLY) {
  for (const count of COUNTS) await measureExpandsOnly(count)
} else {
  for (const count of COUNTS) await measure(count)
  if (SCALE_NOTES > 0) await measureAtScale()
}
