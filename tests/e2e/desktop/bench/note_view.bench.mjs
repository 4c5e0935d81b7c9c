// Note windows at scale: with 50 bars on the screen, the time from a real double-click on a bar
// to its window standing at the panel size, and the memory that each note window's page costs
// (the growth of the program's processes, proportional set size, per added window). Prints the
// figures; run it under tests/e2e/run.sh's private desktop.

import { execFileSync, spawn } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'

import { descendants, invoke, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage } from '../lib/program.mjs'

const BARS = 50
const SAMPLES = 10

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' })

/** Proportional set size of the program and every process it started, in KiB. */
function programPss(pid) {
  let total = 0
  for (const p of [pid, ...descendants(pid)]) {
    try {
      const rollup = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8')
      total += Number(rollup.match(/^Pss:\s+(\d+)/m)[1])
    } catch {}
  }
  return total
}

async function settledPss(pid) {
  await sleep(3000)
  const samples = []
  for (let i = 0; i < 3; i++) {
    samples.push(programPss(pid))
    await sleep(500)
  }
  return Math.min(...samples)
}

const note = (i, now) => ({
  id: `bench-${String(i).padStart(2, '0')}`,
  body: `벤치 메모 ${i}\n둘째 줄`,
  tags: [],
  pinned: false,
  deleted: false,
  createdAt: now,
  updatedAt: now + i,
})

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

const home = makeHome()
fs.mkdirSync(home.appData, { recursive: true })
const now = Date.now()
fs.writeFileSync(path.join(home.appData, 'notes.json'), JSON.stringify([note(0, now)]))
const program = await start(home)
const auto = program.automation
try {
  const primary = (await auto.monitors()).find((m) => m.primary)
  const px = (v) => Math.round(v * primary.scale)
  const visibleBars = async () => (await auto.windows()).filter((w) => w.label.startsWith('note-') && w.visible)

  await waitFor('the first bar', async () => (await visibleBars()).length === 1)
  await waitForPage(auto, 'note-bench-00')
  const before = await settledPss(program.pid)

  const added = Array.from({ length: BARS }, (_, i) => note(i + 1, now))
  const saved = await invoke(auto, 'sync', 'save_notes', { notes: added })
  if (!saved.ok) throw new Error(`save_notes: ${saved.error}`)
  await waitFor(`${BARS + 1} bars`, async () => (await visibleBars()).length === BARS + 1, { timeout: 120000, every: 250 })
  for (const n of added) await waitForPage(auto, `note-${n.id}`, 60000)
  const after = await settledPss(program.pid)
  const perWindow = (after - before) / BARS

  // Bars that stand apart from the others (lower ones are stacked into the bottom of the area).
  const all = await visibleBars()
  const apart = all.filter((w) => all.every((o) => o === w || o.y >= w.y + w.h || o.y + o.h <= w.y || o.x >= w.x + w.w || o.x + o.w <= w.x))
  const timings = []
  let reached = true
  for (const bar of apart.slice(0, SAMPLES)) {
    xdotool('mousemove', Math.round(bar.x + bar.w / 2), Math.round(bar.y + bar.h / 2))
    await sleep(200)
    // The page notes when each mouse-down reached it, on the same wall clock as this process.
    await auto.eval(bar.label, `
      window.__downs = []
      addEventListener('mousedown', () => window.__downs.push(performance.timeOrigin + performance.now()), true)
      return true`)
    // xdotool waits out its delay after the last click too, so it runs beside the polling.
    const clicking = new Promise((resolve) => spawn('xdotool', ['click', '--repeat', '2', '--delay', '100', '1']).on('exit', resolve))
    try {
      await waitFor('the panel size', async () => {
        const w = (await auto.windows()).find((x) => x.label === bar.label)
        return w && w.w === px(360) && w.h === px(480)
      }, { timeout: 5000, every: 5 })
      const done = performance.timeOrigin + performance.now()
      const downs = await auto.eval(bar.label, 'return window.__downs')
      timings.push(done - downs[1])
    } catch {
      reached = false
    }
    await clicking
    xdotool('key', 'Escape')
    await waitFor('the bar again', async () => {
      const w = (await auto.windows()).find((x) => x.label === bar.label)
      return w && w.h < px(100)
    }, { timeout: 5000 }).catch(() => {})
    await sleep(300)
  }

  console.log(`note windows: ${BARS + 1} bars`)
  console.log(`memory: ${before} KiB with 1 bar, ${after} KiB with ${BARS + 1}; ${perWindow.toFixed(0)} KiB (${(perWindow / 1024).toFixed(1)} MiB) per note window`)
  if (timings.length > 0) {
    console.log(
      `double-click to panel size over ${timings.length} bars: median ${median(timings).toFixed(0)} ms, ` +
        `slowest ${Math.max(...timings).toFixed(0)} ms (from the second mouse-down reaching the page to the window at 360 × 480)`,
    )
  }
  if (apart.length === 0) console.log('double-click to panel size: no bar stands apart from the others to click')
  if (!reached) console.log('double-click to panel size: some windows never reached the panel size within 5 s')
} finally {
  await stop(program)
  removeHome(home)
}
