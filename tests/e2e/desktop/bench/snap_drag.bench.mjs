// Dragging a bar with 50 bars on screen: the time from one pointer motion (xdotool, through the X
// server) until the dragged bar stands at its new, snapped place, with snapping on and off. Each
// motion alternates between 5 px from the work area's left edge (snaps onto it) and 200 px from it.
// The figures include starting xdotool and asking the program where the bar is; the time of those
// two alone is printed as well.
//   bash tests/e2e/run.sh --bench

import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'

import { connect, invoke, launch, makeHome, removeHome, sleep, stop, waitFor, waitForPage, writeNotesFile } from '../lib/program.mjs'
import { median, percentile } from './measure.mjs'

const BARS = Number(process.env.WISPLET_BENCH_SNAP_BARS ?? 50)
const MOTIONS = Number(process.env.WISPLET_BENCH_SNAP_MOTIONS ?? 60)

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' })

function writeNotes(home) {
  const now = Date.now()
  const notes = Array.from({ length: BARS }, (_, i) => ({
    id: `snap-${String(i).padStart(3, '0')}`,
    body: `메모 ${i + 1}`,
    tags: [],
    createdAt: now - i * 1000,
    updatedAt: now - i * 1000,
  }))
  writeNotesFile(home, notes)
}

const report = (name, values) =>
  console.log(`${name}: median ${median(values).toFixed(2)} ms, p95 ${percentile(values, 95).toFixed(2)} ms, ` +
    `max ${Math.max(...values).toFixed(2)} ms over ${values.length} motions`)

const home = makeHome()
writeNotes(home)
const program = launch(home)
try {
  const auto = program.automation = await connect(home)
  await waitFor(`${BARS} bars on screen`, async () =>
    (await auto.windows()).filter((w) => w.label.startsWith('note-') && w.visible).length >= BARS,
  { timeout: 180000, every: 100 })
  const label = 'note-snap-000'
  await waitForPage(auto, label)
  await waitForPage(auto, 'sync')
  const area = (await auto.monitors()).find((m) => m.primary).workArea
  const barNow = async () => (await auto.request('windows', { label }))[0]

  // The cost of the measuring itself: one xdotool motion with no drag, and one position query.
  const overhead = []
  for (let i = 0; i < 30; i++) {
    const start = performance.now()
    xdotool('mousemove', 20 + (i % 2), 20)
    await barNow()
    overhead.push(performance.now() - start)
  }

  for (const snap of [true, false]) {
    const answer = await invoke(auto, 'sync', 'save_settings', { settings: { snap } })
    if (!answer.ok) throw new Error(answer.error)
    const bar = await barNow()
    const grab = { x: Math.round(bar.x + bar.w / 2), y: Math.round(bar.y + bar.h / 2) }
    xdotool('mousemove', grab.x, grab.y)
    await sleep(200)
    xdotool('mousedown', 1)
    const times = []
    let misses = 0
    try {
      // Past the page's drag threshold; the move loop carries the bar from the next motion on.
      let step = 0
      await waitFor('the drag to start', async () => {
        step++
        xdotool('mousemove', grab.x - 20 - (step % 2), grab.y)
        return (await barNow()).x === bar.x - 20 - (step % 2)
      }, { timeout: 10000, every: 50 })
      const top = area.y + area.h - 200
      for (let i = 0; i < MOTIONS; i++) {
        const left = area.x + (i % 2 ? 200 : 5)
        const expected = { x: snap && i % 2 === 0 ? area.x : left, y: top }
        const start = performance.now()
        xdotool('mousemove', left + (grab.x - bar.x), top + (grab.y - bar.y))
        let now
        for (;;) {
          now = await barNow()
          if (now.x === expected.x && now.y === expected.y) break
          if (performance.now() - start > 2000) {
            misses++
            break
          }
        }
        times.push(performance.now() - start)
      }
    } finally {
      xdotool('mouseup', 1)
    }
    report(`${BARS} bars, snapping ${snap ? 'on' : 'off'}: motion to moved bar`, times)
    if (misses) console.log(`  ${misses} motions did not end where expected within 2 s`)
    await sleep(500)
  }
  report('measuring alone (xdotool motion + one position query)', overhead)
} finally {
  await stop(program)
  removeHome(home)
}
