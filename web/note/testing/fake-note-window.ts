import { roundHalfUp } from '../geometry/rounding'
import type { Point, Size } from '../geometry/types'
import type { MonitorInfo, NoteWindow, ResizeDirection } from '../platform/note-window'

export type WindowCall =
  | ['setSize', Size]
  | ['setMinSize', Size | null]
  | ['setPosition', Point]
  | ['setResizable', boolean]
  | ['show']
  | ['setFocus']
  | ['startDragging']
  | ['startResizeDragging', ResizeDirection]

/**
 * An in-memory window that records every change asked of it. Sizes are logical; the physical size
 * follows from the scale. Moves made by `setPosition` raise no moved event unless `reportsMoves`
 * is set (then a little later, as the shell reports them); a test raises others with `emitMoved`.
 */
export class FakeNoteWindow implements NoteWindow {
  position: Point
  size: Size
  scale: number
  monitor: MonitorInfo | null
  calls: WindowCall[] = []
  private moved = new Set<(p: Point) => void>()
  private resized = new Set<(s: Size) => void>()
  private expandRequests = new Set<() => void>()

  private readonly reportsMoves: boolean

  constructor(
    options: {
      position?: Point
      size?: Size
      scale?: number
      workArea?: [number, number, number, number] | null
      reportsMoves?: boolean
    } = {},
  ) {
    this.reportsMoves = options.reportsMoves ?? false
    this.position = options.position ?? { x: 0, y: 0 }
    this.size = options.size ?? { w: 140, h: 18 }
    this.scale = options.scale ?? 1
    const area = options.workArea === undefined ? [0, 0, 1920, 1040] : options.workArea
    this.monitor =
      area === null
        ? null
        : {
            position: { x: area[0], y: area[1] },
            size: { w: area[2], h: area[3] + 40 },
            workArea: { position: { x: area[0], y: area[1] }, size: { w: area[2], h: area[3] } },
            scaleFactor: this.scale,
          }
  }

  /** Calls of one kind, in order. */
  callsOf<K extends WindowCall[0]>(kind: K): Extract<WindowCall, [K, ...unknown[]]>[] {
    return this.calls.filter((c) => c[0] === kind) as Extract<WindowCall, [K, ...unknown[]]>[]
  }

  /** The shell's report of a move, as after a native drag step. */
  emitMoved(position: Point): void {
    this.position = position
    for (const l of this.moved) l(position)
  }

  emitResized(size: Size): void {
    this.size = size
    for (const l of this.resized) l({ w: roundHalfUp(size.w * this.scale), h: roundHalfUp(size.h * this.scale) })
  }

  emitExpandRequest(): void {
    for (const l of this.expandRequests) l()
  }

  async scaleFactor() {
    return this.scale
  }
  async outerPosition() {
    return { ...this.position }
  }
  async outerPhysicalSize() {
    return { w: roundHalfUp(this.size.w * this.scale), h: roundHalfUp(this.size.h * this.scale) }
  }
  async currentMonitor() {
    return this.monitor
  }
  async setSize(size: Size) {
    this.calls.push(['setSize', size])
    this.size = size
  }
  async setMinSize(size: Size | null) {
    this.calls.push(['setMinSize', size])
  }
  async setPosition(position: Point) {
    this.calls.push(['setPosition', position])
    const from = this.position
    this.position = position
    if (this.reportsMoves && (from.x !== position.x || from.y !== position.y)) {
      setTimeout(() => this.emitMoved(position), 0)
    }
  }
  async setResizable(value: boolean) {
    this.calls.push(['setResizable', value])
  }
  async show() {
    this.calls.push(['show'])
  }
  async setFocus() {
    this.calls.push(['setFocus'])
  }
  async startDragging() {
    this.calls.push(['startDragging'])
  }
  async startResizeDragging(direction: ResizeDirection) {
    this.calls.push(['startResizeDragging', direction])
  }
  onMoved(listener: (p: Point) => void) {
    this.moved.add(listener)
    return () => this.moved.delete(listener)
  }
  onResized(listener: (s: Size) => void) {
    this.resized.add(listener)
    return () => this.resized.delete(listener)
  }
  onExpandRequest(listener: () => void) {
    this.expandRequests.add(listener)
    return () => this.expandRequests.delete(listener)
  }
}
