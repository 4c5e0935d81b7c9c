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
 * downward by its slot in steps of the bar height plus a small gap. A full column goes on in a
 * next one to its left, the same gap apart, so no bar is stacked out of sight at the bottom.
 */
export function defaultBarPosition(slot: number, bar: Size, area: WorkArea): Point {
  const rows = barsPerColumn(bar, area)
  const column = Math.floor(slot / rows)
  const row = slot % rows
  return {
    x: area.x + area.w - roundHalfUp((bar.w + BAR_RIGHT_MARGIN + column * (bar.w + BAR_STACK_GAP)) * area.scale),
    y: rowTop(row, bar, area),
  }
}

function rowTop(row: number, bar: Size, area: WorkArea): number {
  return area.y + roundHalfUp((BAR_TOP_MARGIN + row * (bar.h + BAR_STACK_GAP)) * area.scale)
}

/** How many stacked bars fit below the top margin, at least one. */
function barsPerColumn(bar: Size, area: WorkArea): number {
  const height = roundHalfUp(bar.h * area.scale)
  const fits = (row: number) => rowTop(row, bar, area) + height <= area.y + area.h
  // The estimate in logical pixels can be one off once rounded to physical ones.
  let rows = Math.max(1, Math.floor((area.h / area.scale - BAR_TOP_MARGIN - bar.h) / (bar.h + BAR_STACK_GAP)) + 1)
  while (rows > 1 && !fits(rows - 1)) rows--
  while (fits(rows)) rows++
  return rows
}
