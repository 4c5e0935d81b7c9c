/** A point in physical screen pixels (window positions, mouse targets). */
export interface Point {
  x: number
  y: number
}

/** A width and height; logical pixels unless a name says otherwise. */
export interface Size {
  w: number
  h: number
}

/** The usable rectangle of a monitor in physical pixels, with the monitor's scale factor. */
export interface WorkArea {
  x: number
  y: number
  w: number
  h: number
  scale: number
}

/** The outer rectangle of a visible bar, physical pixels, as the shell reports it. */
export interface NoteRect {
  id: string
  x: number
  y: number
  w: number
  h: number
}

/** A requested outer position of a bar, physical pixels. */
export interface NoteMove {
  id: string
  x: number
  y: number
}

export const samePoint = (a: Point, b: Point): boolean => a.x === b.x && a.y === b.y
