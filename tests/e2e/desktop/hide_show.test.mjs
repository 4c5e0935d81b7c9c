// Hide all and show all in the real program: every bar comes back exactly where it was, also one
// that was expanded and collapsed before, and the places the pages saved stay as they were. The
// window manager (openbox) would place a re-mapped window anew unless the shell keeps its spot.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { test } from 'node:test'

import { invoke, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage } from './lib/program.mjs'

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
    const center = [Math.round(welcome.x + welcome.w / 2), Math.round(welcome.y + welcome.h / 2)]
    xdotool('mousemove', ...center)
    await sleep(150)
    xdotool('click', '--repeat', 2, '--delay', 120, 1)
    await waitFor('the panel', async () => (await auto.windows()).find((w) => w.label === welcome.label && w.h === px(480)))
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
