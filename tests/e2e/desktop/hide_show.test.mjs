// Hide all and show all in the real program: every bar comes back exactly where it was, also one
// that was expanded and collapsed before, and the places the pages saved stay as they were. The
// window manager (openbox) would place a re-mapped window anew unless the shell keeps its spot.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { test } from 'node:test'

import {
  invoke, makeHome, placedBar, removeHome, sleep, start, stop, waitFor, waitForPage, windowAt, writeNotesFile,
} from './lib/program.mjs'

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' })
const bars = (windows) => windows.filter((w) => w.label.startsWith('note-'))
const place = (w) => ({ label: w.label, x: w.x, y: w.y, w: w.w, h: w.h })

async function savedPlaces(auto, labels) {
  const saved = {}
  for (const label of labels) {
    const id = label.slice('note-'.length)
    saved[label] = await auto.eval(label, `return localStorage.getItem('wisplet.pos.${id}')`)
  }
  return saved
}

test('hide all then show all brings every bar back to its place and leaves the saved places alone', async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    const auto = program.automation
    const primary = (await auto.monitors()).find((m) => m.primary)
    const px = (logical) => Math.round(logical * primary.scale)
    const welcome = await waitFor('the welcome bar', async () => bars(await auto.windows()).find((w) => w.visible))
    for (let i = 0; i < 2; i++) {
      const made = await invoke(auto, 'sync', 'new_note', { tags: [], open: false })
      assert.ok(made.ok, made.error)
    }
    const shown = await waitFor('three bars down the right edge', async () => {
      const found = bars(await auto.windows())
      return found.length === 3 && found.every((w) => w.visible && w.h === px(18)) ? found : null
    })
    for (const bar of shown) await waitForPage(auto, bar.label)

    // Expand the welcome bar and collapse it again, as a user would.
    // Where it stands once the window manager has placed it (a first look may come before).
    const area = primary.workArea
    const placed = await windowAt(auto, welcome.label, { x: area.x + area.w - px(140 + 24), y: area.y + px(80) })
    const center = [Math.round(placed.x + placed.w / 2), Math.round(placed.y + placed.h / 2)]
    xdotool('mousemove', ...center)
    await sleep(150)
    xdotool('click', '--repeat', 2, '--delay', 120, 1)
    await waitFor('the panel', async () => (await auto.windows()).find((w) => w.label === welcome.label && w.h === px(480)))
    // Escape reaches the panel once its page has drawn the panel and holds the keyboard focus.
    await waitFor('the panel page focused', () => auto.eval(welcome.label,
      "return !!document.querySelector('.panel .ProseMirror') && document.hasFocus()"))
    xdotool('key', 'Escape')
    await waitFor('the bar again', async () => (await auto.windows()).find((w) => w.label === welcome.label && w.h === px(18)))

    const before = bars(await auto.windows()).map(place)
    const savedBefore = await savedPlaces(auto, before.map((b) => b.label))

    await auto.tray('hide')
    await waitFor('every bar hidden', async () => bars(await auto.windows()).every((w) => !w.visible))
    await auto.tray('show')
    const after = await waitFor('every bar shown', async () => {
      const found = bars(await auto.windows())
      return found.every((w) => w.visible) ? found.map(place) : null
    })
    assert.deepEqual(after, before)
    // A page saves its place 400 ms after a move; a bar that had moved would show it by then.
    for (let i = 0; i < 10; i++) {
      assert.deepEqual(bars(await auto.windows()).map(place), before)
      assert.deepEqual(await savedPlaces(auto, before.map((b) => b.label)), savedBefore)
      await sleep(150)
    }
  } finally {
    await stop(program)
    removeHome(home)
  }
})

test('hide all at once after show all, many times over, leaves every bar and its saved place where they were', async () => {
  const home = makeHome()
  const notes = Array.from({ length: 10 }, (_, i) => ({
    id: `cycle-${i}`, body: `bar ${i}`, tags: [], pinned: false, deleted: false, createdAt: i + 1, updatedAt: i + 1,
  }))
  writeNotesFile(home, notes)
  const program = await start(home)
  try {
    const auto = program.automation
    const labels = notes.map((n) => `note-${n.id}`)
    for (const label of labels) await placedBar(auto, label)
    const before = bars(await auto.windows()).map(place)
    const savedBefore = await savedPlaces(auto, labels)

    // Each hide comes before the window manager has placed the bars the show just mapped.
    for (let cycle = 0; cycle < 60; cycle++) {
      await auto.tray('show')
      await auto.tray('hide')
    }
    await auto.tray('show')
    for (const { label, x, y } of before) await windowAt(auto, label, { x, y })
    assert.deepEqual(bars(await auto.windows()).map(place), before)
    // The pages save a place 400 ms after a move: wait out any such save, then compare.
    await sleep(1000)
    assert.deepEqual(await savedPlaces(auto, labels), savedBefore)
    assert.deepEqual(bars(await auto.windows()).map(place), before)
  } finally {
    await stop(program)
    removeHome(home)
  }
})
