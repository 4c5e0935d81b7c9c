import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'

import { pageHarness, mouseDown, settle, startedPage } from '../testing/page-harness'
import { InputClock } from './input-clock'
import { CTRL_DRAG_TIP_TEXT } from './touching-group'

type Step = ['focus' | 'down', number]

describe('double-click and focus', () => {
  test.each<[string, Step[], number[]]>([
    ['focus, 50 ms, down, 200 ms, down: the second down toggles', [['focus', 0], ['down', 50], ['down', 250]], [2]],
    ['focus, 200 ms, one down: the focus counted as the first click', [['focus', 0], ['down', 200]], [1]],
    ['three downs 100 ms apart: the second toggles, the third starts anew', [['down', 0], ['down', 100], ['down', 200]], [1]],
    ['a fourth down 100 ms later completes the new double-click', [['down', 0], ['down', 100], ['down', 200], ['down', 300]], [1, 3]],
    ['449 ms apart is a double-click', [['down', 0], ['down', 449]], [1]],
    ['450 ms apart is not', [['down', 0], ['down', 450]], []],
    ['a down right after a focus of its own never completes a double-click', [['focus', 0], ['down', 30]], []],
    ['a focus handled late after the press that asked for it is still that press\'s', [['down', 0], ['focus', 200], ['down', 250]], [2]],
    ['a focus long after a press counts as a click', [['down', 0], ['focus', 500], ['down', 600]], [2]],
    ['a click just before the focus is not doubled by it', [['down', 0], ['focus', 60], ['down', 300]], [2]],
    ['a press that brought the focus is the first click (X11)', [['down', 0], ['focus', 3], ['down', 50]], [2]],
  ])('%s', (_name, steps, toggledAt) => {
    const h = pageHarness()
    h.page.watchFocus(h.pointer)
    const toggled: number[] = []
    let index = -1
    const handler = h.page.barMouseDown(() => toggled.push(index))
    const base = 50_000
    steps.forEach(([kind, at], i) => {
      index = i
      h.clock.now = base + at
      if (kind === 'focus') h.pointer.dispatchEvent(new Event('focus'))
      else handler(mouseDown(10, 10).event)
    })
    expect(toggled).toEqual(toggledAt)
  })

  test.each([300, 50])('a busy page that handles the focus before the press that brought it judges them by when they came (second press %i ms after the first)', (second) => {
    const h = pageHarness()
    const base = 1e12
    // Hand-made presses carry their own stamp; the focus event's stamp is the engine's, not ours.
    h.ctx.env.eventTime = (stamp) => (stamp !== undefined && stamp >= base ? stamp : h.clock.now)
    h.page.watchFocus(h.pointer)
    const toggled: string[] = []
    let step = ''
    const handler = h.page.barMouseDown(() => toggled.push(step))
    const press = (stamp: number) => ({ ...mouseDown(10, 10).event, timeStamp: stamp })
    h.clock.now = base + 10
    h.pointer.dispatchEvent(new Event('focus'))
    step = 'the press that brought the focus, handled 200 ms late'
    h.clock.now = base + 200
    handler(press(base))
    step = 'the second press'
    h.clock.now = base + 200 + second
    handler(press(base + second))
    expect(toggled).toEqual(['the second press'])
  })

  // Stamps and handling times as a bar under X reported them: the mouse's stamps ran 181 ms ahead
  // of the page's clock, and the focus the press brought was handled just before the press.
  test.each<[string, boolean, number[]]>([
    ['a press on an unfocused bar handled just after its focus starts no double-click', false, []],
    ['a second press 200 ms later completes it', true, [2]],
  ])('mouse stamps ahead of the page clock: %s', (_name, withSecond, toggledAt) => {
    const h = pageHarness()
    const clock = new InputClock()
    let handledAt = 0
    // The raw stamps, as the page reads them; the focus event's stamp is the engine's, not ours.
    h.ctx.env.eventTime = (stamp) => (stamp !== undefined && stamp >= 30_000 ? stamp : h.clock.now)
    h.ctx.env.pressTime = (stamp) => {
      clock.observe(stamp ?? handledAt, handledAt)
      return clock.toPage(stamp ?? handledAt)
    }
    h.page.watchFocus(h.pointer)
    const toggled: number[] = []
    let index = 0
    const handler = h.page.barMouseDown(() => toggled.push(index))
    const press = (stamp: number, at: number) => {
      handledAt = at
      h.clock.now = at
      handler({ ...mouseDown(10, 10).event, timeStamp: stamp })
    }
    clock.observe(30_274, 30_093) // the pointer moving onto the bar
    index = 1
    h.clock.now = 30_227
    h.pointer.dispatchEvent(new Event('focus'))
    press(30_408, 30_228)
    if (withSecond) {
      index = 2
      press(30_608, 30_429)
    }
    expect(toggled).toEqual(toggledAt)
  })

  // Stamps and handling times as bars under X reported them on a busy machine, where the page
  // handled the focus and both presses of a double-click in one burst. Only the presses told the
  // clock how far the mouse's stamps ran ahead, and each one told it more: read with the clock of
  // its time, each press looked as if it came as it was handled, both just after the focus.
  type Seen = [kind: 'move' | 'focus' | 'press', stamp: number, handledAt: number]
  test.each<[string, Seen[]]>([
    ['two presses 120 ms apart, both read within 10 ms of the focus', [
      ['move', 67_048, 67_052], ['move', 67_705, 67_286],
      ['focus', 67_359, 67_359], ['focus', 67_359, 67_383], ['focus', 67_383, 67_383],
      ['press', 67_877, 67_384], ['press', 67_997, 67_392],
    ]],
    ['two presses 135 ms apart, no lead seen before the first', [
      ['move', 39_378, 39_380],
      ['focus', 39_686, 39_686], ['focus', 39_707, 39_707], ['focus', 39_707, 39_707],
      ['move', 39_640, 39_708],
      ['press', 39_813, 39_712], ['press', 39_948, 39_728],
    ]],
    ['two presses 130 ms apart, the second read 47 ms after the focus', [
      ['move', 3_263, 3_266], ['move', 3_455, 3_433],
      ['focus', 3_550, 3_550], ['focus', 3_550, 3_550], ['focus', 3_550, 3_550],
      ['press', 3_634, 3_551], ['press', 3_764, 3_597],
    ]],
  ])('a double-click on an unfocused bar of a busy page toggles: %s', (_name, seen) => {
    const h = pageHarness()
    const clock = new InputClock()
    let stamp = 0
    h.ctx.env.eventTime = () => stamp
    h.ctx.env.pressTime = (at) => {
      clock.observe(at ?? stamp, h.clock.now)
      return clock.toPage(at ?? stamp)
    }
    h.page.watchFocus(h.pointer)
    const toggled: number[] = []
    let index = 0
    const handler = h.page.barMouseDown(() => toggled.push(index))
    seen.forEach(([kind, stamped, handledAt], i) => {
      index = i
      stamp = stamped
      h.clock.now = handledAt
      if (kind === 'move') clock.observe(stamped, handledAt)
      else if (kind === 'focus') h.pointer.dispatchEvent(new Event('focus'))
      else handler({ ...mouseDown(10, 10).event, timeStamp: stamped })
    })
    expect(toggled).toEqual([seen.length - 1])
  })

  test('the input clock takes the largest lead seen off every stamp', () => {
    const clock = new InputClock()
    expect(clock.toPage(1_000)).toBe(1_000)
    clock.observe(1_000, 1_010) // stamps behind the page clock leave them as they are
    expect(clock.toPage(1_000)).toBe(1_000)
    clock.observe(2_175, 2_000)
    clock.observe(3_100, 3_000) // handled later than the first: a smaller lead, not the clock's
    expect(clock.toPage(4_175)).toBe(4_000)
  })

  test('the window focus event feeds the rule', () => {
    const h = pageHarness()
    const stop = h.page.watchFocus(h.pointer)
    h.clock.now = 50_000
    h.pointer.dispatchEvent(new Event('focus'))
    expect(h.state.lastFocusTime).toBe(50_000)
    expect(h.state.lastClickTime).toBe(50_000)
    stop()
  })
})

describe('press and drag', () => {
  const setup = () => {
    const h = pageHarness()
    h.page.watchFocus(h.pointer)
    const handler = h.page.barMouseDown(() => {})
    return { h, handler }
  }

  test('2 px of movement is no drag, 3 px is', async () => {
    const { h, handler } = setup()
    handler(mouseDown(100, 100).event)
    h.mouse('mousemove', 101, 101)
    await settle()
    expect(h.window.callsOf('startDragging')).toHaveLength(0)
    h.mouse('mousemove', 102, 99)
    await settle()
    expect(h.window.callsOf('startDragging')).toHaveLength(1)
    expect(h.state.dragged).toBe(true)
    expect(h.state.lastClickTime).toBe(0)
    // Tracking ended with the drag.
    h.mouse('mousemove', 200, 200)
    await settle()
    expect(h.window.callsOf('startDragging')).toHaveLength(1)
  })

  test('a released press is only a click', async () => {
    const { h, handler } = setup()
    handler(mouseDown(100, 100).event)
    h.mouse('mouseup', 100, 100)
    h.mouse('mousemove', 150, 150)
    await settle()
    expect(h.window.callsOf('startDragging')).toHaveLength(0)
  })

  test('right button, and presses on buttons, inputs, text areas and links, are left alone', async () => {
    const { h, handler } = setup()
    handler(mouseDown(100, 100, { button: 2 }).event)
    for (const tag of ['button', 'input', 'textarea', 'a']) {
      const wrapper = document.createElement(tag === 'a' ? 'a' : 'div')
      const inner = document.createElement(tag === 'a' ? 'span' : tag)
      wrapper.appendChild(inner)
      handler(mouseDown(100, 100, { target: inner }).event)
    }
    h.mouse('mousemove', 150, 150)
    await settle()
    expect(h.window.calls).toEqual([])
    expect(h.state.lastClickTime).toBe(0)
  })

  test('Ctrl-drag finds the group before the native drag starts and suppresses the tip for good', async () => {
    const { h, handler } = setup()
    h.window.scale = 1.25
    h.commands.rects = [
      { id: 'n1', x: 100, y: 100, w: 175, h: 23 },
      { id: 'far', x: 100, y: 400, w: 175, h: 23 },
      { id: 'below', x: 100, y: 131, w: 175, h: 23 }, // 8 px gap: touches at 1.25
    ]
    handler(mouseDown(100, 100, { ctrlKey: true }).event)
    h.mouse('mousemove', 103, 100)
    await settle()
    expect(h.commands.callsOf('noteRects')).toHaveLength(1)
    expect(h.state.group).toEqual({ start: { x: 100, y: 100 }, members: [h.commands.rects[2]] })
    expect(h.storage.items.get('wisplet.tip.ctrlDrag')).toBe('1')
    expect(h.window.callsOf('startDragging')).toHaveLength(1)
  })

  test('a failed group search starts no drag', async () => {
    const { h, handler } = setup()
    h.commands.failNoteRects = true
    handler(mouseDown(100, 100, { ctrlKey: true }).event)
    h.mouse('mousemove', 110, 100)
    await settle()
    expect(h.window.callsOf('startDragging')).toHaveLength(0)
    expect(h.state.dragged).toBe(false)
  })

  test('a new press forgets the group', () => {
    const { h, handler } = setup()
    h.state.group = { start: { x: 0, y: 0 }, members: [{ id: 'x', x: 0, y: 18, w: 140, h: 18 }] }
    handler(mouseDown(100, 100).event)
    expect(h.state.group).toBeNull()
  })
})

describe('group moves and the drag tip', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  const grouped = () => {
    const h = pageHarness({ position: { x: 100, y: 100 } })
    startedPage(h.page, { slot: 0, expand: false, placed: true }, () => {})
    h.state.group = {
      start: { x: 100, y: 100 },
      members: [
        { id: 'b', x: 100, y: 118, w: 140, h: 18 },
        { id: 'c', x: 100, y: 136, w: 140, h: 18 },
      ],
    }
    return h
  }

  test('one move_notes in flight; positions meanwhile collapse into the newest', async () => {
    const h = grouped()
    h.commands.holdMoves = true
    h.window.emitMoved({ x: 110, y: 100 })
    h.window.emitMoved({ x: 120, y: 105 })
    h.window.emitMoved({ x: 130, y: 110 })
    await settle()
    expect(h.commands.callsOf('moveNotes')).toEqual([
      ['moveNotes', [{ id: 'b', x: 110, y: 118 }, { id: 'c', x: 110, y: 136 }]],
    ])
    h.commands.pendingMoves[0].resolve()
    await settle()
    expect(h.commands.callsOf('moveNotes').slice(1)).toEqual([
      ['moveNotes', [{ id: 'b', x: 130, y: 128 }, { id: 'c', x: 130, y: 146 }]],
    ])
    h.commands.pendingMoves[1].resolve()
    await settle()
    expect(h.commands.callsOf('moveNotes')).toHaveLength(2)
  })

  test('a failed move ends the run; the next moved event starts a new one', async () => {
    const h = grouped()
    h.commands.holdMoves = true
    h.window.emitMoved({ x: 110, y: 100 })
    h.window.emitMoved({ x: 120, y: 100 })
    h.commands.pendingMoves[0].reject('gone')
    await settle()
    expect(h.commands.callsOf('moveNotes')).toHaveLength(1)
    h.window.emitMoved({ x: 140, y: 100 })
    await settle()
    expect(h.commands.callsOf('moveNotes').at(-1)![1][0]).toEqual({ id: 'b', x: 140, y: 118 })
  })

  test('400 ms after the last move the group ends and the bar position is saved', async () => {
    const h = grouped()
    h.window.emitMoved({ x: 110, y: 100 })
    await vi.advanceTimersByTimeAsync(399)
    h.window.emitMoved({ x: 115, y: 100 })
    await vi.advanceTimersByTimeAsync(399)
    expect(h.state.group).not.toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect(h.state.group).toBeNull()
    expect(JSON.parse(h.storage.items.get('wisplet.pos.n1')!)).toEqual({ x: 115, y: 100 })
    // Moves without a group send nothing.
    h.window.emitMoved({ x: 300, y: 100 })
    await settle()
    expect(h.commands.callsOf('moveNotes')).toHaveLength(2)
  })

  test('a plain drag that ends touching a bar shows the tip once for the program', async () => {
    const h = pageHarness({ position: { x: 100, y: 100 } })
    startedPage(h.page, { slot: 0, expand: false, placed: true }, () => {})
    h.commands.rects = [
      { id: 'n1', x: 100, y: 100, w: 140, h: 18 },
      { id: 'other', x: 100, y: 118, w: 140, h: 18 },
    ]
    const drag = async () => {
      h.state.dragged = true
      h.window.emitMoved({ x: 100, y: 100 })
      await vi.advanceTimersByTimeAsync(400)
    }
    await drag()
    expect(h.commands.callsOf('showTip')).toEqual([['showTip', 'n1', CTRL_DRAG_TIP_TEXT]])
    expect(h.storage.items.get('wisplet.tip.ctrlDrag')).toBe('1')
    await drag()
    expect(h.commands.callsOf('showTip')).toHaveLength(1)
  })

  test('no tip after a drag that ends alone, when storage cannot be read, or without a drag', async () => {
    const h = pageHarness()
    startedPage(h.page, { slot: 0, expand: false, placed: true }, () => {})
    h.commands.rects = [{ id: 'n1', x: 0, y: 0, w: 140, h: 18 }]
    h.state.dragged = true
    h.window.emitMoved({ x: 0, y: 0 })
    await vi.advanceTimersByTimeAsync(400)
    h.commands.rects.push({ id: 'b', x: 0, y: 18, w: 140, h: 18 })
    h.window.emitMoved({ x: 0, y: 0 }) // moved by someone else, not dragged
    await vi.advanceTimersByTimeAsync(400)
    h.storage.failReads = true
    h.state.dragged = true
    h.window.emitMoved({ x: 0, y: 0 })
    await vi.advanceTimersByTimeAsync(400)
    expect(h.commands.callsOf('showTip')).toEqual([])
  })
})

describe('peel', () => {
  test('Alt-drag released before peel_note answers still moves, snaps, shows and expands the new note', async () => {
    const h = pageHarness({ pixelRatio: 1.5 })
    h.commands.holdPeel = true
    h.commands.holdMoves = false
    const handler = h.page.barMouseDown(() => {})
    const down = mouseDown(500, 300, { altKey: true, clientX: 30, clientY: 9 })
    handler(down.event)
    expect(down.prevented()).toBe(true)
    h.mouse('mousemove', 502, 301)
    // (502 − 30) × 1.5 = 708, (301 − 9) × 1.5 = 438
    expect(h.commands.calls).toEqual([['peelNote', 'n1', { x: 708, y: 438 }]])
    expect(h.cursor.value).toBe('copy')
    h.mouse('mousemove', 600, 350)
    h.mouse('mouseup', 640, 360)
    expect(h.cursor.value).toBe('')
    await settle()
    expect(h.commands.calls).toHaveLength(1)

    h.commands.pendingPeel!.resolve('new')
    await settle()
    expect(h.commands.calls.slice(1)).toEqual([
      ['moveNotes', [{ id: 'new', x: 915, y: 527 }]],
      ['snapNote', 'new'],
      ['showNote', 'new'],
    ])
    expect(h.window.callsOf('startDragging')).toHaveLength(0)
    // Tracking ended at the release.
    h.mouse('mousemove', 700, 400)
    await settle()
    expect(h.commands.calls).toHaveLength(4)
  })

  test('the grab point is capped to the bar size, and moves during a slow move collapse to the newest', async () => {
    const h = pageHarness()
    h.commands.holdMoves = true
    const handler = h.page.barMouseDown(() => {})
    handler(mouseDown(1000, 500, { altKey: true, clientX: 300, clientY: 200 }).event)
    h.mouse('mousemove', 1003, 500) // grab (136, 14)
    await settle()
    h.mouse('mousemove', 1010, 510)
    await settle()
    expect(h.commands.callsOf('moveNotes')).toEqual([['moveNotes', [{ id: 'peeled', x: 874, y: 496 }]]])
    h.mouse('mousemove', 1020, 520)
    h.mouse('mousemove', 1030, 530)
    h.mouse('mouseup', 1040, 540)
    h.commands.pendingMoves[0].resolve()
    await settle()
    expect(h.commands.callsOf('moveNotes').slice(1)).toEqual([['moveNotes', [{ id: 'peeled', x: 904, y: 526 }]]])
    h.commands.pendingMoves[1].resolve()
    await settle()
    expect(h.commands.calls.slice(-2)).toEqual([['snapNote', 'peeled'], ['showNote', 'peeled']])
  })

  test('a failed peel_note moves, snaps and shows nothing, and the cursor is still reset', async () => {
    const h = pageHarness()
    h.commands.holdPeel = true
    const handler = h.page.barMouseDown(() => {})
    handler(mouseDown(100, 100, { altKey: true }).event)
    h.mouse('mousemove', 110, 100)
    h.commands.pendingPeel!.reject('notes.json is unreadable')
    await settle()
    h.mouse('mousemove', 120, 100)
    h.mouse('mouseup', 130, 100)
    await settle()
    expect(h.commands.calls.map((c) => c[0])).toEqual(['peelNote'])
    expect(h.cursor.value).toBe('')
  })
})
