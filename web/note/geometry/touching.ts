import { roundHalfUp } from './rounding'
import type { NoteMove, NoteRect, Point } from './types'

/** The bars that travel with a Ctrl-dragged bar, and where the dragged bar stood when they were found. */
export interface TouchingGroup {
  start: Point
  members: NoteRect[]
}

/** How close two bars must be to count as touching: 6 logical pixels, in physical pixels. */
export const touchDistance = (scale: number): number => roundHalfUp(6 * scale)

/**
 * Two bars touch when they overlap along one axis and their facing edges are at most n apart on the
 * other. The overlap is strict, so bars that only share a corner do not touch.
 */
export function rectsTouch(a: NoteRect, b: NoteRect, n: number): boolean {
  const xOverlap = a.x < b.x + b.w && b.x < a.x + a.w
  const yOverlap = a.y < b.y + b.h && b.y < a.y + a.h
  const vGap = Math.min(Math.abs(a.y + a.h - b.y), Math.abs(b.y + b.h - a.y))
  const hGap = Math.min(Math.abs(a.x + a.w - b.x), Math.abs(b.x + b.w - a.x))
  return (xOverlap && vGap <= n) || (yOverlap && hGap <= n)
}

/**
 * Every bar connected to the bar `id` through a chain of touching bars, found breadth-first in the
 * order the rectangles are given. None when the bar is missing or touches nothing.
 */
export function touchingGroupOf(rects: readonly NoteRect[], id: string, n: number): TouchingGroup | null {
  const own = rects.find((r) => r.id === id)
  if (own === undefined) return null
  const queue: NoteRect[] = [own]
  const visited = new Set<string>([own.id])
  const members: NoteRect[] = []
  for (let next = 0; next < queue.length; next++) {
    const taken = queue[next]
    for (const r of rects) {
      if (visited.has(r.id) || !rectsTouch(taken, r, n)) continue
      visited.add(r.id)
      queue.push(r)
      members.push(r)
    }
  }
  return members.length === 0 ? null : { start: { x: own.x, y: own.y }, members }
}

/** The moves that keep every member at its offset from the dragged bar's new position. */
export function groupMoves(group: TouchingGroup, position: Point): NoteMove[] {
  const dx = position.x - group.start.x
  const dy = position.y - group.start.y
  return group.members.map((m) => ({ id: m.id, x: m.x + dx, y: m.y + dy }))
}
