import { roundHalfUp } from './rounding'
import type { Point, Size, WorkArea } from './types'

/** Gap between a bar and the work area's right edge, logical pixels. */
export const BAR_RIGHT_MARGIN = 24
/** Distance of the first stacked bar from the work area's top, logical pixels. */
export const BAR_TOP_MARGIN = 80
/** Vertical gap between stacked bars, logical pixels. */
export const BAR_STACK_GAP = 6

/**
 * Keeps a window of the given logical size inside the area. When the window is larger than the
 * area, its left or top edge goes to the area's edge, so the title end of a bar stays reachable.
 */
export function clampToWorkArea(position: Point, size: Size, area: WorkArea): Point {
  const maxX = area.x + area.w - roundHalfUp(size.w * area.scale)
  const maxY = area.y + area.h - roundHalfUp(size.h * area.scale)
  return {
    x: Math.max(area.x, Math.min(position.x, maxX)),
    y: Math.max(area.y, Math.min(position.y, maxY)),
  }
}

/**
 * Where an unplaced bar goes when nothing is saved for it: against the right edge, stacked
 * downward by its slot in steps of the bar height plus a small gap.
 */
export function defaultBarPosition(slot: number, bar: Size, area: WorkArea): Point {
  return {
    x: area.x + area.w - roundHalfUp((bar.w + BAR_RIGHT_MARGIN) * area.scale),
    y: area.y + roundHalfUp((BAR_TOP_MARGIN + slot * (bar.h + BAR_STACK_GAP)) * area.scale),
  }
}
