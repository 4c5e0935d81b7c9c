import { groupMoves, touchDistance, touchingGroupOf, type TouchingGroup } from '../geometry/touching'
import type { Point } from '../geometry/types'
import type { NotePageContext } from '../page/page-context'

export const CTRL_DRAG_TIP_TEXT = 'Ctrl을 누른 채 끌면 붙어 있는 메모들이 같이 움직여요.'

/** The bars connected to this one, as they stand now. */
export async function findTouchingGroup(ctx: NotePageContext): Promise<TouchingGroup | null> {
  const [rects, scale] = await Promise.all([ctx.commands.noteRects(), ctx.window.scaleFactor()])
  return touchingGroupOf(rects, ctx.noteId, touchDistance(scale))
}

/**
 * Moves the group along with the dragged bar. Only one `move_notes` is in flight at a time; positions
 * that arrive meanwhile collapse into the newest, so a slow shell never replays a stale path.
 */
export async function followGroup(ctx: NotePageContext, position: Point): Promise<void> {
  const state = ctx.state
  if (state.group === null) return
  state.latestGroupPosition = position
  if (state.groupMoveRunning) return
  state.groupMoveRunning = true
  try {
    while (state.latestGroupPosition !== null && state.group !== null) {
      const latest = state.latestGroupPosition
      state.latestGroupPosition = null
      await ctx.commands.moveNotes(groupMoves(state.group, latest))
    }
  } catch {
    // The next moved event starts a fresh run.
  } finally {
    state.groupMoveRunning = false
  }
}

export function endGroup(ctx: NotePageContext): void {
  ctx.state.group = null
  ctx.state.latestGroupPosition = null
}

/** After a drag that left the bar touching another, teaches the Ctrl-drag once for the whole program. */
export async function maybeShowDragTip(ctx: NotePageContext): Promise<void> {
  if (!ctx.state.dragged) return
  ctx.state.dragged = false
  if (ctx.saved.ctrlDragTipSeen() !== false) return
  const group = await findTouchingGroup(ctx)
  if (group === null) return
  ctx.saved.markCtrlDragTipSeen()
  await ctx.commands.showTip(ctx.noteId, CTRL_DRAG_TIP_TEXT)
}
