import type { Point, Size } from '../geometry/types'

/**
 * What the note page keeps in browser storage, shared by every window of the program. Storage that
 * cannot be read counts as nothing stored, and a refused write is dropped: losing a remembered
 * position is better than a bar that fails to appear.
 */
export interface SavedState {
  barPosition(id: string): Point | null
  saveBarPosition(id: string, position: Point): void
  panelSize(id: string): Size | null
  savePanelSize(id: string, size: Size): void
  removePanelSize(id: string): void
  /** Drops what is kept for a note's bar, once the note is gone for good (purged). */
  forgetNote(id: string): void
  /** `undefined` when storage cannot be read, so the caller can tell "unknown" from "never shown". */
  ctrlDragTipSeen(): boolean | undefined
  markCtrlDragTipSeen(): void
}

type KeyValueStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>

export const positionKey = (id: string) => `wisplet.pos.${id}`
export const panelKey = (id: string) => `wisplet.panel.${id}`
export const CTRL_DRAG_TIP_KEY = 'wisplet.tip.ctrlDrag'

function readJson(store: () => KeyValueStore, key: string): unknown {
  try {
    const text = store().getItem(key)
    return text === null ? null : JSON.parse(text)
  } catch {
    return null
  }
}

function attempt(write: () => void): void {
  try {
    write()
  } catch {
    // A full or disabled storage only loses the remembered value.
  }
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

function asPoint(value: unknown): Point | null {
  const v = value as { x?: unknown; y?: unknown } | null
  return v !== null && typeof v === 'object' && isNumber(v.x) && isNumber(v.y) ? { x: v.x, y: v.y } : null
}

function asSize(value: unknown): Size | null {
  const v = value as { w?: unknown; h?: unknown } | null
  return v !== null && typeof v === 'object' && isNumber(v.w) && isNumber(v.h) ? { w: v.w, h: v.h } : null
}

/** Saved state over a key-value store; the store is looked up on every use, since even that may throw. */
export function savedStateIn(store: () => KeyValueStore = () => window.localStorage): SavedState {
  return {
    barPosition: (id) => asPoint(readJson(store, positionKey(id))),
    saveBarPosition: (id, { x, y }) => attempt(() => store().setItem(positionKey(id), JSON.stringify({ x, y }))),
    panelSize: (id) => asSize(readJson(store, panelKey(id))),
    savePanelSize: (id, { w, h }) => attempt(() => store().setItem(panelKey(id), JSON.stringify({ w, h }))),
    removePanelSize: (id) => attempt(() => store().removeItem(panelKey(id))),
    forgetNote: (id) =>
      attempt(() => {
        store().removeItem(positionKey(id))
        store().removeItem(panelKey(id))
      }),
    ctrlDragTipSeen: () => {
      try {
        return store().getItem(CTRL_DRAG_TIP_KEY) !== null
      } catch {
        return undefined
      }
    },
    markCtrlDragTipSeen: () => attempt(() => store().setItem(CTRL_DRAG_TIP_KEY, '1')),
  }
}
