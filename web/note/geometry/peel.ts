import { roundHalfUp } from './rounding'
import type { Point, Size } from './types'

/** Mouse coordinates of an event, CSS pixels. */
export interface ScreenPoint {
  screenX: number
  screenY: number
}

/**
 * The grab point within the new bar, CSS pixels from its top-left: where the mouse went down, but
 * never beyond the bar's own size less a small margin, so the cursor stays on the new bar even
 * when the gesture starts far inside a panel's header.
 */
export function grabOffset(clientX: number, clientY: number, bar: Size): Point {
  return { x: Math.min(clientX, bar.w - 4), y: Math.min(clientY, bar.h - 4) }
}

/** The physical position of the new bar's top-left corner that keeps the grab point under the cursor. */
export function peelTarget(event: ScreenPoint, grab: Point, pixelRatio: number): Point {
  return {
    x: roundHalfUp((event.screenX - grab.x) * pixelRatio),
    y: roundHalfUp((event.screenY - grab.y) * pixelRatio),
  }
}
