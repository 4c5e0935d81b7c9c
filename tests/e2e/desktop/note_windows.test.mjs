// The note windows of the real program: bars that the shell places, close-means-hide, the tray's
// arrange, and the library and settings windows, observed through the automation socket and the
// X server (xdotool, xprop, wmctrl) under the private desktop of tests/e2e/run.sh.

import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'

import { invoke, makeHome, removeHome, start, stop, waitFor } from './lib/program.mjs'

let home
let program
let area  // the primary monitor's work area, physical pixels
let scale

const bars = (windows) => windows.filter((w) => w.label.startsWith('note-'))
const px = (logical) => Math.round(logical * scale)

function x11(command, ...args) {
  return execFileSync(command, args, { encoding: 'utf8' })
}

// The X window of a program window, found by its title and outer position.
function xWindowAt(title, x, y) {
  const ids = x11('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`).trim().split('\n')
  for (const id of ids) {
    const geometry = x11('xdotool', 'getwindowgeometry', '--shell', id)
    const value = (key) => Number(geometry.match(new RegExp(`${key}=(-?\\d+)`))[1])
    if (Math.abs(value('X') - x) <= 1 && Math.abs(value('Y') - y) <= 1) return id
  }
  return null
}

async function call(command, args) {
  const answer = await invoke(program.automation, 'sync', command, args)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

before(async () => {
  home = makeHome()
  fs.mkdirSync(home.appData, { recursive: true })
  // An empty list: no welcome bar, so the right-hand column starts empty.
  fs.writeFileSync(path.join(home.appData, 'notes.json'), '[]')
  program = await start(home)
  const primary = (await program.automation.monitors()).find((m) => m.primary)
  area = primary.workArea
  scale = primary.scale
})

after(async () => {
  if (program) await stop(program)
  if (home) removeHome(home)
})

test('new notes get visible, frameless, always-on-top bars down the right edge', async () => {
  const first = await call('new_note', { tags: [], open: false })
  const second = await call('new_note', { tags: [], open: false })
  const placed = await waitFor('two visible bars', async () => {
    const found = bars(await program.automation.windows())
    return found.length === 2 && found.every((w) => w.visible) ? found : null
  })
  const [a, b] = [first, second].map((id) => placed.find((w) => w.label === `note-${id}`))
  assert.ok(a && b)
  assert.equal(a.x + a.w, area.x + area.w - px(24), 'right edge 24 px inside the work area')
  assert.equal(a.y, area.y + px(80), '80 px below the work area top')
  assert.equal(b.x, a.x)
  assert.equal(b.y, a.y + a.h, 'the second directly below the first')
  for (const bar of [a, b]) {
    assert.equal(bar.alwaysOnTop, true)
    const id = xWindowAt('Wisplet', bar.x, bar.y)
    assert.ok(id, `X window of ${bar.label}`)
    const state = x11('xprop', '-id', id, '_NET_WM_STATE')
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/)
    assert.match(state, /_NET_WM_STATE_ABOVE/)
    assert.match(x11('xprop', '-id', id, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0|not found/, 'no frame')
  }
})

test('a close request hides a bar instead of closing it', async () => {
  const [bar] = bars(await program.automation.windows())
  const id = xWindowAt('Wisplet', bar.x, bar.y)
  assert.ok(id)
  x11('wmctrl', '-i', '-c', `0x${Number(id).toString(16)}`)
  const hidden = await waitFor('the bar to hide', async () => {
    const same = (await program.automation.windows()).find((w) => w.label === bar.label)
    return same && !same.visible ? same : null
  })
  assert.equal(hidden.label, bar.label, 'the window still exists')
  await call('show_all_notes', {})
  await waitFor('show all', async () => bars(await program.automation.windows()).every((w) => w.visible))
})

test('the tray arranges the bars in a right-hand column, newest first', async () => {
  const before = bars(await program.automation.windows())
  await program.automation.tray('arrange')
  const margin = px(16)
  // Each bar moves on its own; wait until the whole column has settled, not just its first bar.
  const arranged = await waitFor('arranged bars', async () => {
    const found = bars(await program.automation.windows())
    const sorted = [...found].sort((p, q) => p.y - q.y)
    const settled = sorted.length > 0 && sorted[0].y === area.y + margin &&
      sorted.every((w, i) => i === 0 || w.y === sorted[i - 1].y + sorted[i - 1].h)
    return settled ? found : null
  })
  const maxW = Math.max(...arranged.map((w) => w.w))
  const column = [...arranged].sort((p, q) => p.y - q.y)
  // The second note is the newer one.
  assert.equal(column[0].label, before[1].label)
  assert.equal(column[1].y, column[0].y + column[0].h)
  for (const bar of column) assert.equal(bar.x + bar.w, area.x + area.w - margin, `${bar.label} right-aligned`)
  assert.ok(column.every((bar) => bar.x >= area.x + area.w - margin - maxW))
})

test('note_rects writes its keys in record order; move_notes far past the screen is clamped, never wrapped', async () => {
  const text = await program.automation.eval('sync',
    "return JSON.stringify(await window.__WISPLET_IPC__.invoke('note_rects', {}))")
  assert.match(text, /^\[\{"id":"[^"]+","x":-?\d+,"y":-?\d+,"w":\d+,"h":\d+\}/)
  const [bar] = bars(await program.automation.windows())
  const id = bar.label.slice('note-'.length)
  // X11 holds positions in 16 bits: 40000 would wrap to -25536 and 2147483647 to -1, far to the
  // left. Clamped, they stay beyond the side asked for (the window manager keeps a sliver on the
  // screen).
  const monitors = await program.automation.monitors()
  const left = Math.min(...monitors.map((m) => m.x))
  const right = Math.max(...monitors.map((m) => m.x + m.w))
  const cases = [
    [40000, (w) => w.x + w.w >= right],
    [2147483647, (w) => w.x + w.w >= right],
    [-40000, (w) => w.x <= left],
    [-2147483648, (w) => w.x <= left],
  ]
  for (const [x, beyond] of cases) {
    await call('move_notes', { moves: [[id, x, 50]] })
    const moved = await waitFor(`the bar moved for x ${x}`, async () => {
      const w = (await program.automation.windows()).find((v) => v.label === bar.label)
      return w.y === 50 && w.x !== bar.x && beyond(w) ? w : null
    }, { timeout: 5000 })
    assert.ok(beyond(moved), `x ${x} put the bar at ${moved.x}`)
    // Back to the start, so the next case is seen to move.
    await call('move_notes', { moves: [[id, bar.x, bar.y]] })
    await waitFor('the bar back', async () => (await program.automation.windows()).find((v) => v.label === bar.label && v.x === bar.x))
  }
  await call('move_notes', { moves: [{ id, x: bar.x, y: bar.y }] })
  await waitFor('the bar back in place', async () => {
    const w = (await program.automation.windows()).find((v) => v.label === bar.label)
    return w.x === bar.x && w.y === bar.y
  })
})

test('library and settings windows open once each with their titles and sizes', async () => {
  await program.automation.tray('library')
  await program.automation.tray('settings')
  await program.automation.tray('library')
  await call('open_settings', {})
  const windows = await waitFor('library and settings', async () => {
    const all = await program.automation.windows()
    const shown = (label) => all.some((w) => w.label === label && w.visible)
    return shown('library') && shown('settings') ? all : null
  })
  const library = windows.filter((w) => w.label === 'library')
  const settings = windows.filter((w) => w.label === 'settings')
  assert.equal(library.length, 1)
  assert.equal(settings.length, 1)
  assert.equal(library[0].title, 'Wisplet \u2014 전체 노트')
  assert.equal(settings[0].title, 'Wisplet 설정')
  // Outer sizes: the inner size plus whatever frame the window manager draws.
  for (const [win, w, h] of [[library[0], 980, 640], [settings[0], 440, 600]]) {
    assert.ok(win.w >= px(w) && win.w < px(w) + 60, `${win.label} width ${win.w}`)
    assert.ok(win.h >= px(h) && win.h < px(h) + 60, `${win.label} height ${win.h}`)
  }
})
