import type { ResizeDirection } from '../../shell/bridge'
import type { Point, Size } from '../geometry/types'

/** What the shell reports about the monitor a window is on; positions and sizes physical. */
export interface MonitorInfo {
  position: Point
  size: Size
  /** Absent when the monitor reports no work area; the whole monitor counts then. */
  workArea: { position: Point; size: Size } | null
  scaleFactor: number
}

// The edges and corners a resize drag can start from, as the shell names them.
export type { ResizeDirection } from '../../shell/bridge'

/**
 * The page's own window, as the note page needs it. Positions are physical pixels, sizes logical
 * unless the name says physical. Every operation may reject; the caller then stops what it was doing.
 */
export interface NoteWindow {
  scaleFactor(): Promise<number>
  outerPosition(): Promise<Point>
  outerPhysicalSize(): Promise<Size>
  currentMonitor(): Promise<MonitorInfo | null>
  setSize(size: Size): Promise<void>
  /** `null` removes the minimum. */
  setMinSize(size: Size | null): Promise<void>
  setPosition(position: Point): Promise<void>
  setResizable(resizable: boolean): Promise<void>
  show(): Promise<void>
  setFocus(): Promise<void>
  startDragging(): Promise<void>
  startResizeDragging(direction: ResizeDirection): Promise<void>
  /** Outer position after every move, whoever moved the window. Returns the unsubscribe. */
  onMoved(listener: (position: Point) => void): () => void
  onResized(listener: (size: Size) => void): () => void
  /** The shell's "expand" event addressed to this window. */
  onExpandRequest(listener: () => void): () => void
}
