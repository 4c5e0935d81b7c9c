import { describe, expect, test, vi } from 'vitest'

import { pageHarness, startedPage } from '../testing/page-harness'
import { applySizeSettings, placeNoteWindow, resetPanelSize, savePanelSize, setExpanded } from './geometry'
import { readNoteWindowStart } from './start-up'

const stored = (h: ReturnType<typeof pageHarness>, key: string) => {
  const text = h.storage.items.get(key)
  return text === undefined ? undefined : JSON.parse(text)
}

/** Holds the window's answers until the test releases them, as a busy shell would. */
function holdAnswers(window: object): (() => void)[] {
  const held: (() => void)[] = []
  const methods = ['setResizable', 'setMinSize', 'setSize', 'currentMonitor', 'outerPosition', 'setPosition', 'show']
  const target = window as Record<string, (...args: unknown[]) => Promise<unknown>>
  for (const name of methods) {
    const real = target[name].bind(window)
    target[name] = (...args) => new Promise((resolve, reject) => held.push(() => void real(...args).then(resolve, reject)))
  }
  return held
}

/** Releases the held answers round by round until `done` settles; the number of rounds it took. */
async function roundsUntil(done: Promise<unknown>, held: (() => void)[]): Promise<number> {
  let settled = false
  void done.finally(() => (settled = true))
  for (let rounds = 0; ; rounds++) {
    await new Promise((resolve) => setTimeout(resolve, 0))
    if (settled) return rounds
    if (held.length === 0) throw new Error('waiting on nothing held')
    for (const release of held.splice(0)) release()
  }
}

describe('placement', () => {
  test('an unplaced bar with nothing saved is stacked by its slot, saved and shown', async () => {
    const h = pageHarness({ scale: 1.5, workArea: [0, 0, 1920, 1040] })
    await placeNoteWindow(h.ctx, 2, false)
    expect(h.window.calls).toEqual([
      ['setResizable', false],
      ['setMinSize', null],
      ['setSize', { w: 140, h: 18 }],
      ['setPosition', { x: 1674, y: 192 }],
      ['show'],
    ])
    expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 1674, y: 192 })
  })

  test('a saved position outside the area is clamped in, and the stored value is kept', async () => {
    const h = pageHarness({ scale: 1, workArea: [0, 0, 1920, 1040] })
    h.storage.items.set('wisplet.pos.n1', JSON.stringify({ x: 2500, y: -40 }))
    await placeNoteWindow(h.ctx, 0, false)
    expect(h.window.callsOf('setPosition')).toEqual([['setPosition', { x: 1780, y: 0 }]])
    expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 2500, y: -40 })
  })

  test.each(['not json', '{"x":"1","y":2}', 'null'])('an unusable saved value %j counts as none', async (text) => {
    const h = pageHarness({ workArea: [0, 0, 1000, 800] })
    h.storage.items.set('wisplet.pos.n1', text)
    await placeNoteWindow(h.ctx, 0, false)
    expect(h.window.position).toEqual({ x: 1000 - 164, y: 80 })
  })

  test('a bar the shell placed is only recorded: no move and no second show', async () => {
    const h = pageHarness({ position: { x: 300, y: 400 } })
    await placeNoteWindow(h.ctx, 5, true)
    expect(h.window.calls).toEqual([['setResizable', false], ['setMinSize', null], ['setSize', { w: 140, h: 18 }]])
    expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 300, y: 400 })
  })

  test('without a monitor the bar is shown where the shell put it', async () => {
    const h = pageHarness({ workArea: null, position: { x: 7, y: 8 } })
    await placeNoteWindow(h.ctx, 1, false)
    expect(h.window.calls).toEqual([['setResizable', false], ['setMinSize', null], ['setSize', { w: 140, h: 18 }], ['show']])
  })

  // Fifty bars place themselves at once, and every answer waits behind the other pages' work:
  // placement waits for as few rounds of answers as the steps allow, in the same order.
  test.each([
    { placed: false, rounds: 2, last: ['show'] },
    { placed: true, rounds: 1, last: ['setSize', { w: 140, h: 18 }] },
  ])('placing a bar with placed $placed waits for $rounds rounds of answers', async ({ placed, rounds, last }) => {
    const h = pageHarness({ workArea: [0, 0, 1000, 800] })
    const held = holdAnswers(h.window)
    const placing = placeNoteWindow(h.ctx, 0, placed)
    expect(await roundsUntil(placing, held)).toBe(rounds)
    expect(h.window.calls.slice(0, 3)).toEqual([['setResizable', false], ['setMinSize', null], ['setSize', { w: 140, h: 18 }]])
    expect(h.window.calls.at(-1)).toEqual(last)
    expect(stored(h, 'wisplet.pos.n1')).toEqual(placed ? { x: 0, y: 0 } : { x: 836, y: 80 })
  })

  // The shell builds the bar's window fixed, without a minimum, at the settings' bar size of the
  // moment; only when that is still the page's bar size is the window left as it is.
  test.each([
    { name: 'built at the bar size', built: { w: 140, h: 18 }, windowSize: { w: 140, h: 18 }, sized: false },
    { name: 'built before the size setting changed', built: { w: 180, h: 24 }, windowSize: { w: 180, h: 24 }, sized: true },
    { name: 'no built size (a reload of the page)', built: undefined, windowSize: { w: 220, h: 180 }, sized: true },
  ])('a window $name is sized: $sized', async ({ built, windowSize, sized }) => {
    for (const placed of [false, true]) {
      const h = pageHarness({ size: windowSize, workArea: [0, 0, 1000, 800] })
      await placeNoteWindow(h.ctx, 0, placed, built)
      const sizing = [['setResizable', false], ['setMinSize', null], ['setSize', { w: 140, h: 18 }]]
      expect(h.window.calls.slice(0, 3)).toEqual(sized ? sizing : placed ? [] : [['setPosition', { x: 836, y: 80 }], ['show']])
      expect(h.window.size).toEqual({ w: 140, h: 18 })
    }
  })

  test('storage that refuses reads and writes still places and shows the bar', async () => {
    const h = pageHarness({ workArea: [0, 0, 1000, 800] })
    h.storage.failReads = true
    h.storage.failWrites = true
    await placeNoteWindow(h.ctx, 0, false)
    expect(h.window.callsOf('show')).toHaveLength(1)
    expect(h.window.position).toEqual({ x: 836, y: 80 })
  })
})

describe('expand and collapse', () => {
  test('a bar near the right edge opens a panel moved left to fit, and collapses back to its spot', async () => {
    const h = pageHarness({ position: { x: 1820, y: 300 }, workArea: [0, 0, 1920, 1040] })
    await setExpanded(h.ctx, true)
    expect(h.window.calls).toEqual([
      ['setSize', { w: 360, h: 480 }],
      ['setMinSize', { w: 220, h: 180 }],
      ['setResizable', true],
      ['setPosition', { x: 1560, y: 300 }],
      ['setFocus'],
    ])
    expect(h.state.expanded).toBe(true)
    expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 1820, y: 300 })

    h.window.calls = []
    await setExpanded(h.ctx, false)
    expect(h.window.calls).toEqual([
      ['setResizable', false],
      ['setMinSize', null],
      ['setSize', { w: 140, h: 18 }],
      ['setPosition', { x: 1780, y: 300 }],
    ])
    // The bar's old x was 1820, which no longer fits a 140 px bar: the clamp applies on the way back too.
    expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 1780, y: 300 })
  })

  test('collapse returns to the old spot unless the panel moved; a moved panel leaves the bar at its corner', async () => {
    const h = pageHarness({ position: { x: 500, y: 300 }, workArea: [0, 0, 1920, 1040] })
    await setExpanded(h.ctx, true)
    await setExpanded(h.ctx, false)
    expect(h.window.position).toEqual({ x: 500, y: 300 })

    await setExpanded(h.ctx, true)
    h.window.emitMoved({ x: 1900, y: 1030 })
    await setExpanded(h.ctx, false)
    expect(h.window.position).toEqual({ x: 1780, y: 1022 })
    expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 1780, y: 1022 })
  })

  test('a panel clamped on expand collapses to the bar spot it came from', async () => {
    const h = pageHarness({ position: { x: 1700, y: 900 }, workArea: [0, 0, 1920, 1040] })
    await setExpanded(h.ctx, true)
    expect(h.window.position).toEqual({ x: 1560, y: 560 })
    await setExpanded(h.ctx, false)
    expect(h.window.position).toEqual({ x: 1700, y: 900 })
  })

  test.each([
    ['too narrow', { w: 200, h: 300 }, { w: 360, h: 480 }],
    ['too low', { w: 300, h: 179 }, { w: 360, h: 480 }],
    ['at the minimum', { w: 220, h: 180 }, { w: 220, h: 180 }],
  ])('a saved panel size %s: %j gives %j', async (_name, saved, expected) => {
    const h = pageHarness()
    h.storage.items.set('wisplet.panel.n1', JSON.stringify(saved))
    await setExpanded(h.ctx, true)
    expect(h.window.callsOf('setSize')).toEqual([['setSize', expected]])
  })

  test('without a monitor the panel opens and closes in place', async () => {
    const h = pageHarness({ workArea: null, position: { x: 5000, y: 10 } })
    await setExpanded(h.ctx, true)
    await setExpanded(h.ctx, false)
    expect(h.window.callsOf('setPosition')).toEqual([
      ['setPosition', { x: 5000, y: 10 }],
      ['setPosition', { x: 5000, y: 10 }],
    ])
  })
})

describe('size settings and panel size', () => {
  test('a new bar size only resizes a collapsed bar: the shell has already moved it', async () => {
    const h = pageHarness({ position: { x: 1750, y: 100 }, workArea: [0, 0, 1920, 1040] })
    h.state.placed = true
    await applySizeSettings(h.ctx, { w: 140, h: 18 }, { w: 360, h: 480 })
    expect(h.window.calls).toEqual([])
    await applySizeSettings(h.ctx, { w: 180, h: 24 }, { w: 360, h: 480 })
    expect(h.window.calls).toEqual([['setSize', { w: 180, h: 24 }]])
    expect(h.storage.items.size).toBe(0)
  })

  test('a new panel size pulls an expanded panel back into the area', async () => {
    const h = pageHarness({ position: { x: 1500, y: 100 }, workArea: [0, 0, 1920, 1040] })
    h.state.placed = true
    await setExpanded(h.ctx, true)
    h.window.calls = []
    await applySizeSettings(h.ctx, { w: 140, h: 18 }, { w: 440, h: 600 })
    expect(h.window.calls).toEqual([['setSize', { w: 440, h: 600 }], ['setPosition', { x: 1480, y: 100 }]])
  })

  test('while expanded the saved panel size stays, else the new panel setting; the bar size waits', async () => {
    const h = pageHarness({ position: { x: 100, y: 100 } })
    h.state.placed = true
    await setExpanded(h.ctx, true)
    h.window.calls = []
    await applySizeSettings(h.ctx, { w: 24, h: 24 }, { w: 440, h: 600 })
    expect(h.window.calls).toEqual([['setSize', { w: 440, h: 600 }]])

    h.storage.items.set('wisplet.panel.n1', JSON.stringify({ w: 500, h: 400 }))
    await applySizeSettings(h.ctx, { w: 24, h: 24 }, { w: 300, h: 360 })
    expect(h.window.callsOf('setSize').at(-1)).toEqual(['setSize', { w: 500, h: 400 }])

    await setExpanded(h.ctx, false)
    expect(h.window.callsOf('setSize').at(-1)).toEqual(['setSize', { w: 24, h: 24 }])
  })

  test('sizes the page gave the panel are not stored, so a later panel-size setting still applies; a user resize is', async () => {
    const h = pageHarness({ scale: 1.25 })
    h.state.placed = true
    // The shell reports each size the page sets, as a resize of the window.
    const expandReported = async () => {
      await setExpanded(h.ctx, true)
      h.window.emitResized(h.window.size)
      await savePanelSize(h.ctx)
    }
    await expandReported()
    await setExpanded(h.ctx, false)
    await applySizeSettings(h.ctx, { w: 140, h: 18 }, { w: 480, h: 640 })
    await expandReported()
    expect(h.window.size).toEqual({ w: 480, h: 640 })
    expect(stored(h, 'wisplet.panel.n1')).toBeUndefined()

    // A setting changed while expanded, and the menu's reset, resize the panel as the page's own.
    await applySizeSettings(h.ctx, { w: 140, h: 18 }, { w: 360, h: 480 })
    await savePanelSize(h.ctx)
    await resetPanelSize(h.ctx)
    await savePanelSize(h.ctx)
    expect(stored(h, 'wisplet.panel.n1')).toBeUndefined()

    h.window.emitResized({ w: 401, h: 501 })
    await savePanelSize(h.ctx)
    expect(stored(h, 'wisplet.panel.n1')).toEqual({ w: 401, h: 501 })
    // Once the user chose a size, dragging back to the page's own size is their choice too.
    h.window.emitResized({ w: 360, h: 480 })
    await savePanelSize(h.ctx)
    expect(stored(h, 'wisplet.panel.n1')).toEqual({ w: 360, h: 480 })
  })

  test('the panel size is stored in logical pixels only while expanded; reset removes it', async () => {
    const h = pageHarness({ scale: 1.25 })
    h.window.size = { w: 301, h: 401 }
    await savePanelSize(h.ctx)
    expect(stored(h, 'wisplet.panel.n1')).toBeUndefined()

    h.state.expanded = true
    await savePanelSize(h.ctx) // physical 376 × 501 (376.25 and 501.25 rounded)
    expect(stored(h, 'wisplet.panel.n1')).toEqual({ w: 301, h: 401 })

    h.window.calls = []
    await resetPanelSize(h.ctx)
    expect(stored(h, 'wisplet.panel.n1')).toBeUndefined()
    expect(h.window.calls).toEqual([['setSize', { w: 360, h: 480 }]])
  })
})

describe('start-up wiring', () => {
  test.each([
    { global: { slot: 3, expand: true, placed: true, width: 180, height: 24 }, firstPage: true, start: { slot: 3, expand: true, placed: true, built: { w: 180, h: 24 } } },
    { global: { slot: 3, expand: true, placed: true, width: 180, height: 24 }, firstPage: false, start: { slot: 3, expand: true, placed: true } },
    { global: { slot: 0, width: '180', height: 0 }, firstPage: true, start: { slot: 0, expand: false, placed: false } },
    { global: undefined, firstPage: true, start: { slot: 0, expand: false, placed: false } },
  ])('the start-up global $global read by a first page $firstPage', ({ global, firstPage, start }) => {
    expect(readNoteWindowStart(global, firstPage)).toEqual(start)
  })

  test('window events before placement are passed over; from placement on they count', async () => {
    vi.useFakeTimers()
    try {
      const h = pageHarness({ workArea: [0, 0, 1000, 800] })
      const expands: number[] = []
      const following = h.page.follow(() => expands.push(1))
      h.window.emitExpandRequest()
      h.window.emitMoved({ x: 50, y: 60 })
      await vi.advanceTimersByTimeAsync(1000)
      expect(expands).toEqual([])
      expect(stored(h, 'wisplet.pos.n1')).toBeUndefined()

      following.place({ slot: 0, expand: false, placed: false })
      await vi.advanceTimersByTimeAsync(0)
      expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 836, y: 80 })
      h.window.emitMoved({ x: 50, y: 60 })
      h.window.emitExpandRequest()
      await vi.advanceTimersByTimeAsync(400)
      expect(expands).toEqual([1])
      expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 50, y: 60 })
      following.stop()
    } finally {
      vi.useRealTimers()
    }
  })

  test('places first, then expands when asked; a resize is saved 300 ms after it settles', async () => {
    vi.useFakeTimers()
    try {
      const h = pageHarness({ scale: 2, workArea: [0, 0, 3840, 2080] })
      const order: string[] = []
      const stop = startedPage(h.page, { slot: 1, expand: true, placed: false }, async () => {
        order.push(`expand after ${h.window.calls.map((c) => c[0]).join(',')}`)
        await h.page.setExpanded(true)
      })
      await vi.advanceTimersByTimeAsync(0)
      expect(order).toEqual(['expand after setResizable,setMinSize,setSize,setPosition,show'])
      expect(stored(h, 'wisplet.pos.n1')).toEqual({ x: 3840 - 328, y: 208 })
      expect(h.window.position).toEqual({ x: 3840 - 720, y: 208 })

      h.window.emitResized({ w: 400, h: 500 })
      await vi.advanceTimersByTimeAsync(200)
      h.window.emitResized({ w: 410, h: 520 })
      await vi.advanceTimersByTimeAsync(299)
      expect(stored(h, 'wisplet.panel.n1')).toBeUndefined()
      await vi.advanceTimersByTimeAsync(1)
      expect(stored(h, 'wisplet.panel.n1')).toEqual({ w: 410, h: 520 })

      stop()
      h.window.emitResized({ w: 300, h: 300 })
      await vi.advanceTimersByTimeAsync(300)
      expect(stored(h, 'wisplet.panel.n1')).toEqual({ w: 410, h: 520 })
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('start-up under a top panel, with the shell reporting every move', () => {
  const medium = { w: 180, h: 24 }
  const panel = { w: 360, h: 480 }
  // The shell makes unplaced bars hidden at the screen's corner, above the panel's work area.
  const startBar = (slot: number, saved?: { x: number; y: number }) => {
    const h = pageHarness({ id: `n${slot}`, workArea: [0, 24, 1280, 776], reportsMoves: true, position: { x: 0, y: 0 } })
    if (saved) h.storage.items.set(`wisplet.pos.n${slot}`, JSON.stringify(saved))
    // As the view does: the settings' sizes first, then the wiring, without waiting in between.
    void h.page.applySizeSettings(medium, panel)
    const stop = startedPage(h.page, { slot, expand: false, placed: false }, () => {})
    return { h, stop }
  }

  test('medium bars go to the default stack at the right edge and stay saved there', async () => {
    vi.useFakeTimers()
    try {
      const bars = [0, 1, 2].map((slot) => startBar(slot))
      await vi.advanceTimersByTimeAsync(1000)
      const expected = [0, 1, 2].map((slot) => ({ x: 1280 - 204, y: 24 + 80 + slot * 30 }))
      expect(bars.map(({ h }) => h.window.position)).toEqual(expected)
      expect(bars.map(({ h }, slot) => stored(h, `wisplet.pos.n${slot}`))).toEqual(expected)
      for (const { stop } of bars) stop()
    } finally {
      vi.useRealTimers()
    }
  })

  test('a saved position is kept across a restart, and one outside the area is not overwritten', async () => {
    vi.useFakeTimers()
    try {
      const inside = startBar(0, { x: 300, y: 500 })
      const outside = startBar(1, { x: 2500, y: 10 })
      await vi.advanceTimersByTimeAsync(1000)
      expect(inside.h.window.position).toEqual({ x: 300, y: 500 })
      expect(stored(inside.h, 'wisplet.pos.n0')).toEqual({ x: 300, y: 500 })
      expect(outside.h.window.position).toEqual({ x: 1100, y: 24 })
      // The bar returns to its old spot once that monitor is back.
      expect(stored(outside.h, 'wisplet.pos.n1')).toEqual({ x: 2500, y: 10 })

      // Moves made by others (a drag, an arrangement) are saved when the bar comes to rest.
      outside.h.window.emitMoved({ x: 700, y: 300 })
      await vi.advanceTimersByTimeAsync(400)
      expect(stored(outside.h, 'wisplet.pos.n1')).toEqual({ x: 700, y: 300 })
      // A later size change only resizes the bar and saves nothing.
      outside.h.window.emitMoved({ x: 1100, y: 300 })
      await vi.advanceTimersByTimeAsync(400)
      await outside.h.page.applySizeSettings({ w: 80, h: 80 }, panel)
      await vi.advanceTimersByTimeAsync(1000)
      expect(outside.h.window.position).toEqual({ x: 1100, y: 300 })
      expect(stored(outside.h, 'wisplet.pos.n1')).toEqual({ x: 1100, y: 300 })
      inside.stop()
      outside.stop()
    } finally {
      vi.useRealTimers()
    }
  })

  test('start-up turns a window left as the panel (a reload) back into a fixed-size bar', async () => {
    const h = pageHarness({ size: { w: 220, h: 180 }, position: { x: 400, y: 300 } })
    await placeNoteWindow(h.ctx, 0, true)
    expect(h.window.calls.slice(0, 3)).toEqual([['setResizable', false], ['setMinSize', null], ['setSize', { w: 140, h: 18 }]])
    expect(h.window.size).toEqual({ w: 140, h: 18 })
  })
})

