import { noteWindowFocused } from '../gestures/click-timing'
import { endGroup, followGroup, maybeShowDragTip } from '../gestures/touching-group'
import { isOwnMove, placeNoteWindow, saveBarPosition, savePanelSize } from './geometry'
import { eventTime, type NotePageContext } from './page-context'

/** How the shell asked this page to start (its initialisation global). */
export interface NoteWindowStart {
  slot: number
  expand: boolean
  placed: boolean
}

/** A bar counts as at rest this long after its last move. */
export const MOVE_SETTLE_MS = 400
/** A panel counts as at rest this long after its last resize. */
export const RESIZE_SETTLE_MS = 300

export function readNoteWindowStart(global: unknown): NoteWindowStart {
  const g = (global ?? {}) as Partial<Record<keyof NoteWindowStart, unknown>>
  return {
    slot: typeof g.slot === 'number' && Number.isFinite(g.slot) ? g.slot : 0,
    expand: g.expand === true,
    placed: g.placed === true,
  }
}

/** Runs once the settings have first arrived and their sizes are applied; returns the teardown. */
export function wireNotePage(ctx: NotePageContext, start: NoteWindowStart, expand: () => unknown): () => void {
  void placeNoteWindow(ctx, start.slot, start.placed).then(
    () => {
      if (start.expand) void expand()
    },
    () => {},
  )

  const stopExpand = ctx.window.onExpandRequest(() => void expand())

  let moveTimer: ReturnType<typeof setTimeout> | undefined
  const stopMoved = ctx.window.onMoved((position) => {
    void followGroup(ctx, position)
    // Placement, clamping and size changes never save a position; only moves made by others do.
    if (isOwnMove(ctx, position)) return
    clearTimeout(moveTimer)
    moveTimer = setTimeout(() => void moveSettled(ctx), MOVE_SETTLE_MS)
  })

  let resizeTimer: ReturnType<typeof setTimeout> | undefined
  const stopResized = ctx.window.onResized(() => {
    clearTimeout(resizeTimer)
    resizeTimer = setTimeout(() => void savePanelSize(ctx).catch(() => {}), RESIZE_SETTLE_MS)
  })

  return () => {
    stopExpand()
    stopMoved()
    stopResized()
    clearTimeout(moveTimer)
    clearTimeout(resizeTimer)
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
