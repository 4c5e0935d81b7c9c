// A note on the screen in the real program: the welcome bar's place and title, expanding with a
// double-click, typing that reaches the notes file, Escape, dragging, the note menu's trash, the
// tip window, a Ctrl-drag that takes the touching bar along, and screenshots of bars and a panel
// in both colour schemes (test-output/).
// Input goes through the X server (xdotool), as a user's would.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { after, before, describe, test } from 'node:test'

import { invoke, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage, windowAt } from './lib/program.mjs'
import { drag, shownWindows, waitForMenu } from './lib/pointer.mjs'

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..')
const OUTPUT = path.join(repo, 'test-output')
const WELCOME_TITLE = 'Wisplet에 오신 걸 환영해요'

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' })
const bars = (windows) => windows.filter((w) => w.label.startsWith('note-') && w.visible)
const center = (w) => [Math.round(w.x + w.w / 2), Math.round(w.y + w.h / 2)]

/** Saves the screen's rectangle `rect`, with the pointer parked far from it so no tooltip shows. */
async function screenshot(name, rect) {
  fs.mkdirSync(OUTPUT, { recursive: true })
  const [width, height] = xdotool('getdisplaygeometry').trim().split(/\s+/).map(Number)
  xdotool('mousemove', rect.x > width / 2 ? 5 : width - 5, height - 5)
  await sleep(700)
  const crop = `${rect.w}x${rect.h}+${rect.x}+${rect.y}`
  execFileSync('import', ['-window', 'root', '-crop', crop, '+repage', path.join(OUTPUT, name)])
}

function readNotes(home) {
  try {
    return JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8'))
  } catch {
    return []
  }
}

/** A running program with its private home, its primary work area and helpers around one bar. */
async function startProgram(extra = {}) {
  const home = makeHome()
  const program = await start(home, { extra })
  const auto = program.automation
  const primary = (await auto.monitors()).find((m) => m.primary)
  const px = (logical) => Math.round(logical * primary.scale)
  const windowOf = async (label) => (await auto.windows()).find((w) => w.label === label)
  return { home, program, auto, area: primary.workArea, scale: primary.scale, px, windowOf }
}

async function endProgram(run) {
  if (run?.program) await stop(run.program)
  if (run?.home) removeHome(run.home)
}

describe('a note bar in the real program', () => {
  let run
  let label
  let collapsedAt

  before(async () => {
    run = await startProgram()
    const bar = await waitFor('the welcome bar', async () => bars(await run.auto.windows())[0])
    label = bar.label
    await waitForPage(run.auto, label)
  })
  after(() => endProgram(run))

  test('the welcome bar stands at the right edge of the work area and shows its title', async () => {
    const { area, px } = run
    await waitFor('the bar at its size', async () => {
      const w = await run.windowOf(label)
      return w.w === px(140) && w.h === px(18) ? w : null
    }, { timeout: 5000 })
    const bar = await windowAt(run.auto, label, { x: area.x + area.w - px(140 + 24), y: area.y + px(80) })
    const text = await run.auto.eval(label, "return document.querySelector('.bar-label')?.textContent")
    assert.equal(text, WELCOME_TITLE)
    collapsedAt = { x: bar.x, y: bar.y }
    await screenshot('note-bar-light.png', bar)
  })

  test('a double-click expands the bar into the panel at the panel size', async () => {
    const { px } = run
    const bar = await run.windowOf(label)
    xdotool('mousemove', ...center(bar))
    await sleep(150)
    xdotool('click', '--repeat', 2, '--delay', 120, 1)
    const panel = await waitFor('the panel at its size', async () => {
      const w = await run.windowOf(label)
      return w.w === px(360) && w.h === px(480) ? w : null
    }, { timeout: 5000 })
    // Near the right edge the panel moves left to fit.
    assert.equal(panel.x, run.area.x + run.area.w - px(360))
    assert.equal(panel.y, collapsedAt.y)
    await waitFor('the editor', () => run.auto.eval(label, "return !!document.querySelector('.panel .ProseMirror')"))
    await sleep(300)
    // Both clicks were spent on the double-click: neither reached the panel's buttons.
    assert.deepEqual(bars(await run.auto.windows()).map((w) => w.label), [label])
    await screenshot('note-panel-light.png', panel)
  })

  // How soon the save lands is a figure for the benchmarks, not a pass mark on a shared machine;
  // the test only insists that the batched save reaches the file, and reports how long it took.
  test('typing in the panel reaches notes.json', async (t) => {
    const panel = await run.windowOf(label)
    // Into the editor's text, below the header.
    xdotool('mousemove', panel.x + 60, panel.y + run.px(80))
    xdotool('click', 1)
    await sleep(200)
    xdotool('key', 'ctrl+End')
    const typedAt = Date.now()
    xdotool('type', '--delay', 20, ' typed')
    const id = label.slice('note-'.length)
    await waitFor('the typed text in notes.json', () =>
      readNotes(run.home).some((n) => n.id === id && typeof n.body === 'string' && n.body.includes('typed')),
      { timeout: 8000, every: 50 })
    t.diagnostic(`saved ${Date.now() - typedAt} ms after the first key`)
  })

  test('Escape collapses the panel back to the same spot', async () => {
    xdotool('key', 'Escape')
    const bar = await waitFor('the bar again', async () => {
      const w = await run.windowOf(label)
      return w.w === run.px(140) && w.h === run.px(18) ? w : null
    }, { timeout: 5000 })
    assert.deepEqual({ x: bar.x, y: bar.y }, collapsedAt)
  })

  test('dragging a bar moves it', async () => {
    const bar = await run.windowOf(label)
    const [x, y] = center(bar)
    const movedAway = async () => {
      const w = await run.windowOf(label)
      return w.x < bar.x - 300 ? w : null
    }
    await drag([x, y], [x - 400, y + 200], movedAway)
    const moved = await waitFor('the moved bar', movedAway, { timeout: 5000 })
    assert.ok(Math.abs(moved.x - (bar.x - 400)) <= run.px(10), `x ${moved.x}`)
    assert.ok(Math.abs(moved.y - (bar.y + 200)) <= run.px(10), `y ${moved.y}`)
    // 400 ms after it stops, the page remembers where it is.
    const id = label.slice('note-'.length)
    await waitFor('the saved position', async () => {
      const saved = await run.auto.eval(label, `return localStorage.getItem('wisplet.pos.${id}')`)
      const p = saved && JSON.parse(saved)
      const w = await run.windowOf(label)
      return p && p.x === w.x && p.y === w.y
    })
  })

  test('the tip window appears beside the bar and closes by itself after 10 s', async () => {
    const bar = await run.windowOf(label)
    const id = label.slice('note-'.length)
    const shown = await invoke(run.auto, label, 'show_tip', { id, text: '시험용 팁' })
    assert.ok(shown.ok, shown.error)
    const tip = await waitFor('the tip', async () => {
      const w = await run.windowOf('tip')
      return w?.visible ? w : null
    })
    const openedAt = Date.now()
    assert.equal(tip.x, bar.x)
    assert.equal(tip.y, bar.y + bar.h + Math.trunc(6 * run.scale))
    await waitForPage(run.auto, 'tip')
    // The tip's view comes with a script the page loads after its own.
    const text = await waitFor('the tip text', () => run.auto.eval('tip', "return document.querySelector('.tip-text')?.textContent ?? null"))
    assert.equal(text, '시험용 팁')
    // The page's 10 s timer closes it; a loaded machine may add to that, never take from it much.
    await waitFor('the tip to close', async () => !(await run.windowOf('tip')), { timeout: 25000, every: 200 })
    const lasted = Date.now() - openedAt
    assert.ok(lasted > 8000, `the tip closed after only ${lasted} ms`)
  })

  test("a right-click's 휴지통으로 removes the bar", async () => {
    const bar = await run.windowOf(label)
    xdotool('mousemove', ...center(bar))
    await sleep(100)
    const before = shownWindows(run.program.pid)
    xdotool('click', 3)
    await waitForMenu(run.program.pid, before)
    // From nothing selected, Up selects the last row (설정…) and a second Up the one above it.
    xdotool('key', 'Up', 'Up', 'Return')
    await waitFor('the bar to go', async () => !(await run.windowOf(label)), { timeout: 5000 })
    const id = label.slice('note-'.length)
    assert.equal(readNotes(run.home).find((n) => n.id === id)?.deleted, true)
  })
})

describe('bars and a panel in the dark scheme', () => {
  let run
  before(async () => {
    run = await startProgram({ GTK_THEME: 'Adwaita:dark' })
  })
  after(() => endProgram(run))

  test('screenshots of a bar and a panel', async () => {
    const bar = await waitFor('the welcome bar', async () => {
      const w = bars(await run.auto.windows())[0]
      return w && w.w === run.px(140) ? w : null
    })
    await waitForPage(run.auto, bar.label)
    const dark = await run.auto.eval(bar.label, "return matchMedia('(prefers-color-scheme: dark)').matches")
    await sleep(300)
    await screenshot('note-bar-dark.png', bar)
    const shown = await invoke(run.auto, bar.label, 'show_note', { id: bar.label.slice(5) })
    assert.ok(shown.ok, shown.error)
    const panel = await waitFor('the panel', async () => {
      const w = await run.windowOf(bar.label)
      return w.w === run.px(360) ? w : null
    })
    await waitFor('the editor', () => run.auto.eval(bar.label, "return !!document.querySelector('.panel .ProseMirror')"))
    await sleep(300)
    await screenshot('note-panel-dark.png', panel)
    assert.equal(dark, true, 'the page follows the dark desktop theme')
  })
})

describe('a Ctrl-drag in the real program', () => {
  let run
  before(async () => {
    const home = makeHome()
    fs.mkdirSync(home.appData, { recursive: true })
    fs.writeFileSync(path.join(home.appData, 'notes.json'), '[]')
    const program = await start(home)
    const primary = (await program.automation.monitors()).find((m) => m.primary)
    const auto = program.automation
    const windowOf = async (label) => (await auto.windows()).find((w) => w.label === label)
    run = { home, program, auto, px: (v) => Math.round(v * primary.scale), windowOf }
  })
  after(() => endProgram(run))

  test('moves the bars that touch the dragged one along with it', async () => {
    const made = []
    for (let i = 0; i < 2; i++) {
      const answer = await invoke(run.auto, 'sync', 'new_note', { tags: [], open: false })
      assert.ok(answer.ok, answer.error)
      made.push(`note-${answer.value}`)
    }
    // The shell stacks new bars directly below each other, so the two touch (once the window
    // manager has placed both: a window just shown is reported where X last had it).
    for (const label of made) await waitFor(`the bar ${label}`, async () => (await run.windowOf(label))?.visible)
    for (const label of made) await waitForPage(run.auto, label)
    let top, below
    await waitFor('the second bar right below the first', async () => {
      ;[top, below] = await Promise.all(made.map((label) => run.windowOf(label)))
      return below.y === top.y + top.h
    }, { timeout: 10000 }).catch(() => assert.equal(below.y, top.y + top.h))
    const [x, y] = center(top)
    const bothMoved = async () => {
      const all = await run.auto.windows()
      const ws = made.map((label) => all.find((w) => w.label === label))
      return ws[0].x < top.x - 200 && ws[1].x < below.x - 200 ? ws : null
    }
    xdotool('mousemove', x, y)
    await sleep(100)
    xdotool('keydown', 'ctrl')
    try {
      await drag([x, y], [x - 300, y + 150], bothMoved, { every: 40 })
    } finally {
      xdotool('keyup', 'ctrl')
    }
    // The page moves the touching bar after each move of the dragged one: wait for the last.
    let movedTop, movedBelow
    await waitFor('the touching bar to catch up', async () => {
      const ws = await bothMoved()
      if (ws) [movedTop, movedBelow] = ws
      return ws && movedBelow.x - movedTop.x === below.x - top.x && movedBelow.y - movedTop.y === below.y - top.y
    }, { timeout: 5000 }).catch(() => {})
    assert.ok(movedTop, 'both bars moved')
    assert.equal(movedBelow.x - movedTop.x, below.x - top.x, 'same offset across')
    assert.equal(movedBelow.y - movedTop.y, below.y - top.y, 'same offset down')
    assert.equal(await run.auto.eval(made[0], "return localStorage.getItem('wisplet.tip.ctrlDrag')"), '1')
  })
})
