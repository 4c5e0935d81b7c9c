import { describe, expect, test } from 'vitest'

import { grabOffset, peelTarget } from './peel'
import { roundHalfUp } from './rounding'
import { groupMoves, rectsTouch, touchDistance, touchingGroupOf } from './touching'
import type { NoteRect, WorkArea } from './types'
import { clampToWorkArea, defaultBarPosition } from './work-area'

const area = (x: number, y: number, w: number, h: number, scale = 1): WorkArea => ({ x, y, w, h, scale })
const rect = (id: string, x: number, y: number, w = 140, h = 18): NoteRect => ({ id, x, y, w, h })

test('rounding goes half up, also for negative halves', () => {
  expect([2.5, 7.5, -2.5, -0.5, 1.49].map(roundHalfUp)).toEqual([3, 8, -2, -0, 1])
})

describe('work area', () => {
  test('an unplaced bar stacks by slot from the right edge in physical pixels', () => {
    expect(defaultBarPosition(2, { w: 140, h: 18 }, area(0, 0, 1920, 1040, 1.5))).toEqual({ x: 1674, y: 192 })
    expect(defaultBarPosition(0, { w: 24, h: 24 }, area(-1280, 40, 1280, 984))).toEqual({ x: -48, y: 120 })
  })

  test.each([
    ['the last bar of the first column', 39, { w: 140, h: 18 }, area(0, 0, 1920, 1040), { x: 1756, y: 1016 }],
    ['the next starts a column to the left', 40, { w: 140, h: 18 }, area(0, 0, 1920, 1040), { x: 1610, y: 80 }],
    ['medium bars at scale 1.5', 20, { w: 180, h: 24 }, area(0, 0, 1920, 1040, 1.5), { x: 1335, y: 120 }],
    ['a bar taller than the room below the margin', 1, { w: 80, h: 80 }, area(0, 0, 400, 120), { x: 400 - 104 - 86, y: 80 }],
  ])('a full column goes on to the left: %s', (_name, slot, bar, workArea, expected) => {
    expect(defaultBarPosition(slot, bar, workArea)).toEqual(expected)
  })

  test.each([
    ['small', { w: 140, h: 18 }, 1],
    ['medium', { w: 180, h: 24 }, 1.25],
    ['square', { w: 80, h: 80 }, 1],
  ])('fifty %s bars on a short work area stay inside it, none covering another', (_name, bar, scale) => {
    const workArea = area(0, 30, 1280, 770, scale)
    const w = roundHalfUp(bar.w * scale)
    const h = roundHalfUp(bar.h * scale)
    const rects = Array.from({ length: 50 }, (_, slot) => ({ ...defaultBarPosition(slot, bar, workArea), w, h }))
    for (const r of rects) {
      expect(r.x).toBeGreaterThanOrEqual(workArea.x)
      expect(r.y + r.h).toBeLessThanOrEqual(workArea.y + workArea.h)
    }
    const overlapping = rects.flatMap((a, i) =>
      rects.slice(i + 1).filter((b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h).map((b) => [a, b]))
    expect(overlapping).toEqual([])
  })

  test.each([
    ['inside stays', { x: 100, y: 100 }, { x: 100, y: 100 }],
    ['past the right edge', { x: 1900, y: 100 }, { x: 1920 - 210, y: 100 }],
    ['below the bottom', { x: 100, y: 1100 }, { x: 100, y: 1040 - 27 }],
    ['left of and above the area', { x: -500, y: -20 }, { x: 0, y: 0 }],
  ])('clamp: %s', (_name, position, expected) => {
    expect(clampToWorkArea(position, { w: 140, h: 18 }, area(0, 0, 1920, 1040, 1.5))).toEqual(expected)
  })

  test('a window larger than the area keeps its left and top edges on the area', () => {
    expect(clampToWorkArea({ x: 50, y: 50 }, { w: 440, h: 600 }, area(10, 20, 300, 400))).toEqual({ x: 10, y: 20 })
  })
})

describe('touching bars', () => {
  test.each([
    ['stacked without a gap', rect('a', 0, 0), rect('b', 0, 18), 6, true],
    ['8 px apart vertically at scale 1.25', rect('a', 0, 0), rect('b', 0, 26), touchDistance(1.25), true],
    ['9 px apart at scale 1.25', rect('a', 0, 0), rect('b', 0, 27), touchDistance(1.25), false],
    ['side by side 6 px apart', rect('a', 0, 0), rect('b', 146, 0), 6, true],
    ['only a corner shared', rect('a', 0, 0), rect('b', 140, 18), 6, false],
    ['diagonal with a small gap', rect('a', 0, 0), rect('b', 142, 20), 6, false],
    ['overlapping by a few pixels', rect('a', 0, 0), rect('b', 10, 14), 6, true],
    ['far apart in the same column', rect('a', 0, 0), rect('b', 0, 100), 6, false],
  ])('%s', (_name, a, b, n, touches) => {
    expect(rectsTouch(a, b, n)).toBe(touches)
    expect(rectsTouch(b, a, n)).toBe(touches)
  })

  test('a chain moves together, found breadth-first in the order given', () => {
    // A touches B and D, B touches C; C does not touch A; E stands apart.
    const rects = [rect('e', 900, 900), rect('c', 0, 36), rect('b', 0, 18), rect('a', 0, 0), rect('d', 140, 0, 24, 24)]
    const group = touchingGroupOf(rects, 'a', 6)!
    expect(group.start).toEqual({ x: 0, y: 0 })
    expect(group.members.map((m) => m.id)).toEqual(['b', 'd', 'c'])
    expect(groupMoves(group, { x: 10, y: -5 })).toEqual([
      { id: 'b', x: 10, y: 13 },
      { id: 'd', x: 150, y: -5 },
      { id: 'c', x: 10, y: 31 },
    ])
  })

  test('no group for a lone bar or a bar the shell does not report', () => {
    expect(touchingGroupOf([rect('a', 0, 0), rect('b', 0, 100)], 'a', 6)).toBeNull()
    expect(touchingGroupOf([rect('b', 0, 0)], 'a', 6)).toBeNull()
  })
})

test('a peel keeps the grab point under the cursor, capped to the bar, in device pixels', () => {
  const grab = grabOffset(300, 20, { w: 140, h: 18 })
  expect(grab).toEqual({ x: 136, y: 14 })
  expect(peelTarget({ screenX: 500, screenY: 300 }, grab, 1.5)).toEqual({ x: 546, y: 429 })
  expect(peelTarget({ screenX: 500, screenY: 300 }, grabOffset(10, 5, { w: 140, h: 18 }), 1.25)).toEqual({
    x: 613,
    y: 369,
  })
})
