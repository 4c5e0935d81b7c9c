// Snapping, the wake redraw and the always-on-top watchdog in the real program: bars dragged with
// real pointer events (xdotool) snap to the work area's edges and to each other, snap_note snaps a
// bar where it stands, a wake message redraws every visible bar once, and a watchdog cycle lifts a
// covered bar back on top. Observed through the automation socket and the X server (xprop).

import { test, before, after, describe } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'

import { invoke, makeHome, placedBar, removeHome, sleep, start, stop, waitFor, waitForPage, writeNotesFile } from './lib/program.mjs'
import { drag } from './lib/pointer.mjs'

const x11 = (command, ...args) => execFileSync(command, args.map(String), { encoding: 'utf8' })
const center = (w) => [Math.round(w.x + w.w / 2), Math.round(w.y + w.h / 2)]

/** A program started on a prepared notes file, with helpers around its windows. */
async function startProgram(notes = []) {
  const home = makeHome()
  writeNotesFile(home, notes)
  const program = await start(home)
  const auto = program.automation
  const primary = (await auto.monitors()).find((m) => m.primary)
  const windowOf = async (label) => (await auto.windows()).find((w) => w.label === label)
  const call = async (command, args) => {
    const answer = await invoke(auto, 'sync', command, args)
    assert.ok(answer.ok, `${command}: ${answer.error}`)
    return answer.value
  }
  const px = (logical) => Math.round(logical * primary.scale)
  return { home, program, auto, area: primary.workArea, px, windowOf, call }
}

async function endProgram(run) {
  if (run?.program) await stop(run.program)
  if (run?.home) removeHome(run.home)
}

/** A new note's bar, placed by the shell and shown, with its page loaded. */
async function newBar(run) {
  const id = await run.call('new_note', { tags: [], open: false })
  const label = `note-${id}`
  await placedBar(run.auto, label)
  return label
}

/**
 * Drags the bar `label` with the primary button by (dx, dy) screen pixels in small steps, and
 * waits, with the button still down, until the bar stands at `expect` before releasing it.
 */
async function dragBy(run, label, dx, dy, expect) {
  const bar = await run.windowOf(label)
  const [x, y] = center(bar)
  x11('xdotool', 'mousemove', x, y)
  await sleep(100)
  const at = async () => {
    const w = await run.windowOf(label)
    return w.x === expect.x && w.y === expect.y
  }
  await drag([x, y], [x + dx, y + dy], at, { steps: 12, every: 25 }).catch(async (err) => {
    throw new Error(`${err.message}; it is at ${JSON.stringify(await run.windowOf(label))}`)
  })
  return run.windowOf(label)
}

/** The X window of a program window, found by its title and outer position. */
function xWindowAt(title, x, y) {
  const ids = x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n')
  for (const id of ids) {
    const geometry = x11('xdotool', 'getwindowgeometry', '--shell', id)
    const value = (key) => Number(geometry.match(new RegExp(`${key}=(-?\\d+)`))[1])
    if (Math.abs(value('X') - x) <= 1 && Math.abs(value('Y') - y) <= 1) return Number(id)
  }
  return null
}

const hasAbove = (xid) => /_NET_WM_STATE_ABOVE/.test(x11('xprop', '-id', xid, '_NET_WM_STATE'))

/** Client windows from the bottom of the stacking order to the top. */
function stacking() {
  const line = x11('xprop', '-root', '_NET_CLIENT_LIST_STACKING')
  return [...line.matchAll(/0x[0-9a-f]+/g)].map((m) => Number(m[0]))
}

describe('dragging bars', () => {
  let run
  let first
  let second
  before(async () => {
    run = await startProgram()
    first = await newBar(run)
    second = await newBar(run)
  })
  after(() => endProgram(run))

  test('a bar dropped 10 px from the work area right edge ends exactly on it', async () => {
    const bar = await run.windowOf(first)
    const right = run.area.x + run.area.w
    // From 24 logical px inside the edge to 10 px inside it, and well down, away from other edges.
    const dx = right - 10 - (bar.x + bar.w)
    const snapped = await dragBy(run, first, dx, 200, { x: right - bar.w, y: bar.y + 200 })
    await waitFor('the bar to stay after the release', async () => {
      const w = await run.windowOf(first)
      return w.x === snapped.x && w.y === snapped.y
    })
  })

  test('a bar dropped 10 px below another ends exactly under it', async () => {
    const anchor = await run.windowOf(first)
    const bar = await run.windowOf(second)
    // Left of the anchor by 50 px, so no x edge is within reach, and 10 px below its bottom.
    const target = { x: anchor.x - 50, y: anchor.y + anchor.h + 10 }
    const snapped = await dragBy(run, second, target.x - bar.x, target.y - bar.y,
      { x: target.x, y: anchor.y + anchor.h })
    assert.equal(snapped.y, anchor.y + anchor.h)
  })

  test('snap_note moves a bar left 5 px below the work area top onto it; an unknown id answers null', async () => {
    const bar = await run.windowOf(second)
    const id = second.slice('note-'.length)
    const x = run.area.x + 300
    await run.call('move_notes', { moves: [{ id, x, y: run.area.y + 5 }] })
    await waitFor('the moved bar', async () => (await run.windowOf(second)).y === run.area.y + 5)
    assert.equal(await run.call('snap_note', { id }), null)
    await waitFor('the bar on the top edge', async () => {
      const w = await run.windowOf(second)
      return w.y === run.area.y && w.x === x
    }, { timeout: 5000 })
    assert.equal(await run.call('snap_note', { id: 'no-such-note' }), null)
    assert.equal(bar.w, (await run.windowOf(second)).w, 'the size is kept')
  })

  test('with snapping off in the settings a dropped bar stays where it was dropped', async () => {
    await run.call('save_settings', { settings: { snap: false } })
    try {
      const bar = await run.windowOf(first)
      const right = run.area.x + run.area.w
      const dropped = { x: right - bar.w - 10, y: bar.y + 100 }
      await dragBy(run, first, dropped.x - bar.x, dropped.y - bar.y, dropped)
      const id = first.slice('note-'.length)
      assert.equal(await run.call('snap_note', { id }), null)
      // snap_note is posted behind the drag; a rectangle query queued after it sees its outcome.
      const rects = await run.call('note_rects', {})
      assert.deepEqual(rects.filter((r) => r.id === id).map((r) => [r.x, r.y]), [[dropped.x, dropped.y]])
    } finally {
      await run.call('save_settings', { settings: { snap: true } })
    }
  })
})

describe('the wake redraw', () => {
  let run
  before(async () => {
    run = await startProgram()
  })
  after(() => endProgram(run))

  test('one wake message redraws each visible bar once and no hidden one', async () => {
    const shown = [await newBar(run), await newBar(run)]
    const hidden = await newBar(run)
    const hiddenId = hidden.slice('note-'.length)
    const notes = await run.call('load_notes')
    // Hide the third bar by closing it: close means hide.
    const xid = xWindowAt('Wisplet', (await run.windowOf(hidden)).x, (await run.windowOf(hidden)).y)
    assert.ok(xid, 'X window of the third bar')
    x11('wmctrl', '-i', '-c', `0x${xid.toString(16)}`)
    await waitFor('the third bar hidden', async () => !(await run.windowOf(hidden)).visible)
    assert.ok(notes.some((n) => n.id === hiddenId))

    await run.auto.request('wake')
    await waitFor('both visible bars redrawn', async () => {
      const all = await run.auto.windows()
      return shown.every((label) => all.find((w) => w.label === label).redraws >= 1)
    }, { timeout: 10000 })
    const all = await run.auto.windows()
    for (const label of shown) assert.equal(all.find((w) => w.label === label).redraws, 1, label)
    assert.equal(all.find((w) => w.label === hidden).redraws, 0)
    assert.equal(all.find((w) => w.label === 'sync').redraws, 0, 'only bars')
    // The redrawn page still answers.
    assert.equal(await run.auto.eval(shown[0], 'return 1 + 1'), 2)
  })
})

describe('the always-on-top watchdog', () => {
  let run
  before(async () => {
    run = await startProgram()
  })
  after(() => endProgram(run))

  test('a covered bar that lost its on-top state is lifted back; one whose note is not on top stays', async () => {
    const lifted = await newBar(run)
    const low = await newBar(run)
    const lowId = low.slice('note-'.length)
    const notes = await run.call('load_notes')
    const changed = notes.map((n) => (n.id === lowId ? { ...n, onTop: false, updatedAt: Date.now() + 1000 } : n))
    await run.call('save_notes', { notes: changed })
    await waitFor('the second bar off the top band', async () => (await run.windowOf(low)).alwaysOnTop === false)

    const [a, b] = [await run.windowOf(lifted), await run.windowOf(low)]
    const liftedX = xWindowAt('Wisplet', a.x, a.y)
    const lowX = xWindowAt('Wisplet', b.x, b.y)
    assert.ok(liftedX && lowX)
    await waitFor('the second bar without _NET_WM_STATE_ABOVE', () => !hasAbove(lowX))
    // Another program drops the first bar's always-on-top state.
    x11('wmctrl', '-i', '-r', `0x${liftedX.toString(16)}`, '-b', 'remove,above')
    await waitFor('the first bar without _NET_WM_STATE_ABOVE', () => !hasAbove(liftedX))

    // An ordinary window over both bars.
    await run.auto.tray('library')
    const library = await waitFor('the library window', async () => (await run.windowOf('library'))?.visible)
    assert.ok(library)
    const libX = await waitFor('the X window of the library', () =>
      Number(x11('xdotool', 'search', '--onlyvisible', '--name', '^Wisplet \u2014 전체 노트$').trim().split('\n')[0]) || null)
    x11('xdotool', 'windowmove', libX, Math.min(a.x, b.x) - 100, Math.min(a.y, b.y) - 20)
    await waitFor('the library over both bars', () => {
      const order = stacking()
      return order.indexOf(libX) > order.indexOf(liftedX) && order.indexOf(libX) > order.indexOf(lowX)
    })
    const moved = await run.windowOf('library')
    for (const bar of [a, b]) {
      assert.ok(moved.x < bar.x + bar.w && bar.x < moved.x + moved.w && moved.y < bar.y + bar.h && bar.y < moved.y + moved.h,
        `the library covers ${JSON.stringify(bar)}`)
    }

    await run.auto.request('watchdog')
    await waitFor('the first bar on top again', () => {
      const order = stacking()
      return hasAbove(liftedX) && order.indexOf(liftedX) > order.indexOf(libX)
    }, { timeout: 5000 })
    const order = stacking()
    assert.ok(order.indexOf(lowX) < order.indexOf(libX), 'the bar whose note is not on top stays covered')
    assert.equal(hasAbove(lowX), false)
    const after = await run.windowOf(lifted)
    assert.deepEqual([after.x, after.y, after.w, after.h], [a.x, a.y, a.w, a.h], 'not moved or resized')
    assert.equal(after.focused, false, 'not activated')
  })
})
