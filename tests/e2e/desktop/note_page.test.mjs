// The note page in the real program, where it used to lose or misplace things: keys typed at once
// after the first expand, an edit whose save failed, and bars under a top panel (a 24 px strut).
// Input goes through the X server (xdotool), as a user's would.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import { invoke, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage, windowAt, writeNotesFile } from './lib/program.mjs'
import { drag } from './lib/pointer.mjs'

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' })
const center = (w) => [Math.round(w.x + w.w / 2), Math.round(w.y + w.h / 2)]

function note(id, body, fields = {}) {
  return { id, body, tags: [], pinned: false, deleted: false, createdAt: 1, updatedAt: 1, ...fields }
}

function writeData(home, notes, settings) {
  writeNotesFile(home, notes)
  if (settings) fs.writeFileSync(path.join(home.appData, 'settings.json'), JSON.stringify(settings))
}

function readNotes(home) {
  try {
    return JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8'))
  } catch {
    return []
  }
}

async function startIn(home) {
  const program = await start(home)
  const auto = program.automation
  const primary = (await auto.monitors()).find((m) => m.primary)
  const px = (logical) => Math.round(logical * primary.scale)
  const windowOf = async (label) => (await auto.windows()).find((w) => w.label === label)
  return { home, program, auto, area: primary.workArea, px, windowOf }
}

/**
 * Waits until the bar of `id` is shown at the given size and, unless `placed` is false, stands
 * where its page put it (the place it saved before showing it), and answers its window. A window
 * just shown is reported where X last had it until the window manager has placed it.
 */
async function shownBar(run, id, size = [140, 18], { placed = true } = {}) {
  const label = `note-${id}`
  await waitFor(`the bar of ${id}`, async () => {
    const w = await run.windowOf(label)
    return w?.visible && w.w === run.px(size[0]) && w.h === run.px(size[1])
  })
  await waitForPage(run.auto, label)
  if (!placed) return run.windowOf(label)
  const saved = JSON.parse(await run.auto.eval(label, `return localStorage.getItem('wisplet.pos.${id}')`) ?? 'null')
  assert.ok(saved, `the page of ${id} saved its place`)
  return windowAt(run.auto, label, saved)
}

/**
 * A double-click on a bar that does not have the focus. The window manager hands the focus over a
 * few milliseconds after the first press; a quick second press 60 ms later must still count.
 */
async function expandByDoubleClick(run, id, { delay = 60 } = {}) {
  const bar = await shownBar(run, id)
  xdotool('mousemove', ...center(bar))
  await sleep(150)
  xdotool('click', '--repeat', 2, '--delay', delay, 1)
}

describe('typing into a note window', () => {
  let run
  before(async () => {
    const home = makeHome()
    writeData(home, [note('quick', ''), note('failing', 'first line')])
    run = await startIn(home)
  })
  after(async () => {
    await stop(run.program)
    await removeHomeWhenFree(run.home)
  })

  test('30 characters typed at once after the double-click all reach notes.json', async () => {
    const typed = 'quick typing reaches the note'
    assert.equal(typed.length + 1, 30)
    await expandByDoubleClick(run, 'quick', { delay: 150 })
    // No wait for the panel or the editor: the keys follow the double-click at once.
    xdotool('type', '--delay', 8, `${typed}!`)
    await waitFor('the typed text in notes.json', () =>
      readNotes(run.home).find((n) => n.id === 'quick')?.body === `${typed}!`, { timeout: 15000, every: 50 }).catch((e) => { throw new Error(e.message + ' ' + JSON.stringify(readNotes(run.home))) })
  })

  test('an edit whose save failed is written by the quit after the file is writable again', async () => {
    xdotool('key', 'Escape')
    await shownBar(run, 'quick')
    const file = path.join(run.home.appData, 'notes.json')
    const good = fs.readFileSync(file, 'utf8')
    await expandByDoubleClick(run, 'failing', { delay: 150 })
    await waitFor('the editor', () => run.auto.eval('note-failing', 'return !!document.querySelector(".ProseMirror:focus")'))
    // A notes file the shell cannot read makes every save fail, and is left as it is.
    fs.writeFileSync(file, '[{"id": ')
    xdotool('type', '--delay', 20, ' kept')
    await waitFor('the failed save shown', () =>
      run.auto.eval('note-failing', "return document.querySelector('.panel .error')?.textContent ?? ''"))
    assert.equal(fs.readFileSync(file, 'utf8'), '[{"id": ')
    fs.writeFileSync(file, good)
    await run.auto.tray('quit')
    await run.program.exited
    assert.equal(readNotes(run.home).find((n) => n.id === 'failing')?.body, 'first line kept')
  })
})

describe('a quick double-click on a bar without the focus', () => {
  let run
  before(async () => {
    const home = makeHome()
    writeData(home, [note('fast', 'fast')])
    run = await startIn(home)
  })
  after(async () => {
    await stop(run.program)
    await removeHomeWhenFree(run.home)
  })

  test('expands it, though the focus arrives just after the first press', async () => {
    await expandByDoubleClick(run, 'fast', { delay: 50 })
    await waitFor('the panel', async () => {
      const w = await run.windowOf('note-fast')
      return w.w === run.px(360) && w.h === run.px(480)
    }, { timeout: 5000 })
  })

  test('a reload of the expanded page (the crash screen\'s) makes it the bar again', async () => {
    // Expanded by the shell's "expand", whatever the double-click before did.
    const shown = await invoke(run.auto, 'note-fast', 'show_note', { id: 'fast' })
    assert.ok(shown.ok, shown.error)
    const panel = await waitFor('the panel', async () => {
      const w = await run.windowOf('note-fast')
      return w.w === run.px(360) && w.h === run.px(480) ? w : null
    })
    await run.auto.eval('note-fast', 'setTimeout(() => location.reload(), 0); return true')
    const bar = await shownBar(run, 'fast')
    // The bar goes back to where it stood before the expand.
    assert.equal(bar.y, panel.y)
    assert.equal(bar.x, run.area.x + run.area.w - run.px(140 + 24))
  })
})

const workAreaTop = () => Number(/_NET_WORKAREA\(CARDINAL\) = \d+, (\d+)/.exec(execFileSync('xprop', ['-root', '_NET_WORKAREA'], { encoding: 'utf8' }))?.[1])

/**
 * The trayer dock at the top gets a 24 px strut, so the work area starts below it, as under a
 * desktop's top panel. Answers the function that takes the strut away again.
 */
async function topPanel() {
  // The search fails when a window it walks goes away meanwhile (another test's program ending).
  const id = await waitFor('the trayer dock', () => xdotool('search', '--onlyvisible', '--class', 'trayer').trim().split('\n')[0])
  const width = Number(xdotool('getdisplaygeometry').trim().split(/\s+/)[0])
  execFileSync('xprop', ['-id', id, '-f', '_NET_WM_STRUT_PARTIAL', '32c', '-set', '_NET_WM_STRUT_PARTIAL',
    `0,0,24,0,0,0,0,0,0,${width - 1},0,0`])
  await waitFor('the work area below the panel', () => workAreaTop() === 24)
  return async () => {
    execFileSync('xprop', ['-id', id, '-remove', '_NET_WM_STRUT_PARTIAL'])
    await waitFor('the whole screen as the work area', () => workAreaTop() === 0)
  }
}

/** Removes a home once the web engine's processes, which end after the program, have let go of it. */
async function removeHomeWhenFree(home) {
  await waitFor('the home removed', () => {
    try {
      removeHome(home)
      return true
    } catch {
      return false
    }
  })
}

describe('medium bars under a 24 px top panel', () => {
  let removePanel
  let home
  let run
  const ids = ['one', 'two', 'three']
  const medium = [180, 24]
  before(async () => {
    removePanel = await topPanel()
    home = makeHome()
    writeData(home, ids.map((id) => note(id, id)), { barSize: 'medium' })
  })
  after(async () => {
    if (run) await stop(run.program)
    await removeHomeWhenFree(home)
    await removePanel()
  })

  test('unplaced bars go to the default stack at the right edge of the work area', async () => {
    run = await startIn(home)
    assert.equal(run.area.y, 24, `the work area ${JSON.stringify(run.area)} starts below the panel`)
    const { area, px } = run
    for (const id of ids) await shownBar(run, id, medium)
    const expected = ids.map((_, slot) => ({ x: area.x + area.w - px(180 + 24), y: area.y + px(80 + slot * 30) }))
    // Each bar is shown where it belongs, and stays there once every page has settled.
    for (const [slot, id] of ids.entries()) await windowAt(run.auto, `note-${id}`, expected[slot])
    for (const [slot, id] of ids.entries()) {
      await waitFor(`the saved position of ${id}`, async () => {
        const text = await run.auto.eval(`note-${id}`, `return localStorage.getItem('wisplet.pos.${id}')`)
        return text && JSON.stringify(JSON.parse(text)) === JSON.stringify(expected[slot])
      })
    }
  })

  test('across a restart a saved position is kept, and one outside the work area is not overwritten', async () => {
    await run.auto.eval('note-one', `
      localStorage.setItem('wisplet.pos.one', JSON.stringify({ x: 300, y: 400 }))
      localStorage.setItem('wisplet.pos.two', JSON.stringify({ x: 5000, y: 0 }))
      return true`)
    await run.auto.tray('quit')
    await run.program.exited
    run = await startIn(home)
    const { area, px } = run
    await shownBar(run, 'one', medium, { placed: false })
    await shownBar(run, 'two', medium, { placed: false })
    await windowAt(run.auto, 'note-one', { x: 300, y: 400 })
    await windowAt(run.auto, 'note-two', { x: area.x + area.w - px(180), y: area.y })

    // A user's drag of the third bar is saved 400 ms after it stops; the placement moves of the
    // others came before it, so by then any save they were to cause has happened too.
    const three = await shownBar(run, 'three', medium)
    const [x, y] = center(three)
    await drag([x, y], [x - 240, y + 120], async () => (await run.windowOf('note-three')).x < three.x - 100, { steps: 6 })
    await waitFor('the dragged bar saved where it stopped', async () => {
      const w = await run.windowOf('note-three')
      const text = await run.auto.eval('note-three', "return localStorage.getItem('wisplet.pos.three')")
      const saved = text && JSON.parse(text)
      return w.x < three.x - 100 && saved && saved.x === w.x && saved.y === w.y
    })
    const stored = await run.auto.eval('note-one', `return [localStorage.getItem('wisplet.pos.one'), localStorage.getItem('wisplet.pos.two')]`)
    assert.deepEqual(stored.map((text) => JSON.parse(text)), [{ x: 300, y: 400 }, { x: 5000, y: 0 }])
  })
})
