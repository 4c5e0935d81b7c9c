import type { Size } from './types'

/** The smallest panel, logical pixels; also the smallest saved panel size that is honoured. */
export const MIN_PANEL_SIZE: Size = { w: 220, h: 180 }

/** The size an expanded window takes: the note's own saved size when usable, else the setting's. */
export function panelSizeFor(saved: Size | null, settingsPanel: Size): Size {
  return saved !== null && saved.w >= MIN_PANEL_SIZE.w && saved.h >= MIN_PANEL_SIZE.h ? saved : settingsPanel
}

export const sameSize = (a: Size, b: Size): boolean => a.w === b.w && a.h === b.h
