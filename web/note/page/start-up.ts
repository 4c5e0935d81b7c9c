import { noteWindowFocused } from '../gestures/click-timing'
import { endGroup, followGroup, maybeShowDragTip } from '../gestures/touching-group'
import { isOwnMove, placeNoteWindow, saveBarPosition, savePanelSize } from './geometry'
import type { Size } from '../geometry/types'
import { eventTime, type NotePageContext } from './page-context'

/** How the shell asked this page to start (its initialisation global). */
export interface NoteWindowStart {
  slot: number
  expand: boolean
  placed: boolean
  /**
   * The bar's size as the shell built the window (fixed, without a minimum), when the page is
   * the window's first: a reload may find the window as the panel.
   */
  built?: Size
}

/** A bar counts as at rest this long after its last move. */
export const MOVE_SETTLE_MS = 400
/** A panel counts as at rest this long after its last resize. */
export const RESIZE_SETTLE_MS = 300

const isPixels = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value > 0

/** The start-up global; `firstPage` says whether this page is the first in its window. */
export function readNoteWindowStart(global: unknown, firstPage = false): NoteWindowStart {
  const g = (global ?? {}) as Partial<Record<keyof NoteWindowStart | 'width' | 'height', unknown>>
  const start: NoteWindowStart = {
    slot: typeof g.slot === 'number' && Number.isFinite(g.slot) ? g.slot : 0,
    expand: g.expand === true,
    placed: g.placed === true,
  }
  if (firstPage && isPixels(g.width) && isPixels(g.height)) start.built = { w: g.width, h: g.height }
  return start
}

/** The page's following of its window, from before placement; `place` starts the bar's life. */
export interface NoteWindowFollowing {
  /** Places the window (and expands it when the shell asked); from then on its events count. */
  place(start: NoteWindowStart): void
  stop(): void
}

/**
 * Follows the window's expand requests, moves and resizes from now on, so that their listens go
 * to the shell together with the page's other start-up listens; until `place` they are passed
 * over, as they were when nobody listened yet.
 */
export function followNoteWindow(ctx: NotePageContext, expand: () => unknown): NoteWindowFollowing {
  let placing = false
  const stopExpand = ctx.window.onExpandRequest(() => {
    if (placing) void expand()
  })

  let moveTimer: ReturnType<typeof setTimeout> | undefined
  const stopMoved = ctx.window.onMoved((position) => {
    if (!placing) return
    void followGroup(ctx, position)
    // Placement, clamping and size changes never save a position; only moves made by others do.
    if (isOwnMove(ctx, position)) return
    clearTimeout(moveTimer)
    moveTimer = setTimeout(() => void moveSettled(ctx), MOVE_SETTLE_MS)
  })

  let resizeTimer: ReturnType<typeof setTimeout> | undefined
  const stopResized = ctx.window.onResized(() => {
    if (!placing) return
    clearTimeout(resizeTimer)
    resizeTimer = setTimeout(() => void savePanelSize(ctx).catch(() => {}), RESIZE_SETTLE_MS)
  })

  return {
    place(start) {
      if (placing) return
      placing = true
      void placeNoteWindow(ctx, start.slot, start.placed, start.built).then(
        () => {
          if (start.expand) void expand()
        },
        () => {},
      )
    },
    stop() {
      stopExpand()
      stopMoved()
      stopResized()
      clearTimeout(moveTimer)
      clearTimeout(resizeTimer)
    },
  }
}

async function moveSettled(ctx: NotePageContext): Promise<void> {
  endGroup(ctx)
  try {
    if (!ctx.state.expanded) await saveBarPosition(ctx)
    await maybeShowDragTip(ctx)
  } catch {
    // Nothing to undo: the next move tries again.
  }
}

/** The double-click rule's focus half; kept for the life of the page. */
export function watchWindowFocus(ctx: NotePageContext, target: EventTarget = window): () => void {
  const focused = (event: Event) => noteWindowFocused(ctx.state, eventTime(ctx.env, event.timeStamp))
  target.addEventListener('focus', focused)
  return () => target.removeEventListener('focus', focused)
}
