import { clampToWorkArea, defaultBarPosition } from '../geometry/work-area'
import { MIN_PANEL_SIZE, panelSizeFor, sameSize } from '../geometry/panel-size'
import { roundHalfUp } from '../geometry/rounding'
import { samePoint, type Point, type Size, type WorkArea } from '../geometry/types'
import type { NotePageContext } from './page-context'

/**
 * Runs one window geometry operation after the one before it has ended. Each reads the window and
 * then changes it; run side by side, one would act on what the other is about to change (a size
 * change clamping the position from before placement and moving the bar after it).
 */
function inTurn<T>(ctx: NotePageContext, operation: () => Promise<T>): Promise<T> {
  const run = ctx.state.geometryTurn.then(operation)
  ctx.state.geometryTurn = run.then(
    () => {},
    () => {},
  )
  return run
}

/** Moves the window and remembers the spot, so its moved event is known as the page's own. */
async function moveWindow(ctx: NotePageContext, position: Point): Promise<void> {
  ctx.state.ownPosition = position
  await ctx.window.setPosition(position)
}

/**
 * Whether a reported move is the page's own (not to be saved). A report of any other spot is the
 * user's or the shell's (a drag, a snap, an arrangement) and ends the memory of the own one.
 */
export function isOwnMove(ctx: NotePageContext, position: Point): boolean {
  const own = ctx.state.ownPosition
  if (own !== null && samePoint(own, position)) return true
  ctx.state.ownPosition = null
  return false
}

/** The work area of the window's current monitor, or none when the window has no monitor. */
export async function currentWorkArea(ctx: NotePageContext): Promise<WorkArea | null> {
  const monitor = await ctx.window.currentMonitor()
  if (monitor === null) return null
  const rect = monitor.workArea ?? { position: monitor.position, size: monitor.size }
  return { x: rect.position.x, y: rect.position.y, w: rect.size.w, h: rect.size.h, scale: monitor.scaleFactor }
}

export async function saveBarPosition(ctx: NotePageContext): Promise<void> {
  const position = await ctx.window.outerPosition()
  ctx.saved.saveBarPosition(ctx.noteId, position)
}

/**
 * First size and position of the window. A bar the shell placed is only recorded; any other is put
 * at its saved spot or stacked at the right edge by its slot, kept inside the work area, and shown.
 */
export function placeNoteWindow(ctx: NotePageContext, slot: number, placed: boolean, built?: Size): Promise<void> {
  return inTurn(ctx, () => place(ctx, slot, placed, built))
}

/**
 * Every bar of a start-up places itself at once, and each round trip waits behind the other
 * pages' work in the web process and the shell: the steps go out together where none needs an
 * answer of the one before, in the order they must run, which the shell keeps for a window.
 */
async function place(ctx: NotePageContext, slot: number, placed: boolean, built: Size | undefined): Promise<void> {
  const bar = ctx.state.barSize
  const win = ctx.window
  // A window as the shell built it is the bar already; a reload (the crash screen's) starts here
  // again in a window that may still be the panel, and the sizes may have changed since the build.
  const asBuilt = built !== undefined && sameSize(built, bar)
  const sized = asBuilt ? [] : [win.setResizable(false), win.setMinSize(null), win.setSize(bar)]
  if (placed) {
    await Promise.all([...sized, saveBarPosition(ctx)])
    ctx.state.placed = true
    return
  }
  const [area] = await Promise.all([currentWorkArea(ctx), ...sized])
  ctx.state.placed = true
  if (area === null) {
    await win.show()
    return
  }
  const saved = ctx.saved.barPosition(ctx.noteId)
  const position = clampToWorkArea(saved ?? defaultBarPosition(slot, bar, area), bar, area)
  const moved = moveWindow(ctx, position).then(() => {
    // A clamped saved position stays as it was stored, so the bar returns there once the monitor does.
    if (saved === null) ctx.saved.saveBarPosition(ctx.noteId, position)
  })
  await Promise.all([moved, win.show()])
}

const savedPanelSize = (ctx: NotePageContext): Size => panelSizeFor(ctx.saved.panelSize(ctx.noteId), ctx.state.panelSize)

/** Turns the window into the panel or back into the bar. */
export function setExpanded(ctx: NotePageContext, expanded: boolean): Promise<void> {
  return inTurn(ctx, () => switchExpanded(ctx, expanded))
}

async function switchExpanded(ctx: NotePageContext, expanded: boolean): Promise<void> {
  if (expanded) return expand(ctx)
  const [position, area] = await Promise.all([ctx.window.outerPosition(), currentWorkArea(ctx)])
  const state = ctx.state
  state.expanded = expanded
  const win = ctx.window
  const panelStayed =
    state.collapsedPosition !== null && state.panelPosition !== null && samePoint(position, state.panelPosition)
  let target = panelStayed ? state.collapsedPosition! : position
  await win.setResizable(false)
  await win.setMinSize(null)
  await win.setSize(state.barSize)
  if (area !== null) target = clampToWorkArea(target, state.barSize, area)
  await moveWindow(ctx, target)
  ctx.saved.saveBarPosition(ctx.noteId, target)
}

/**
 * The panel's size does not hang on where the bar is, so the resize goes out together with the
 * questions of where the bar is, a round trip with the shell sooner; the shell carries out a
 * window's commands in the order they were sent. The rest follows step by step, as it did.
 */
async function expand(ctx: NotePageContext): Promise<void> {
  const state = ctx.state
  const win = ctx.window
  const panel = savedPanelSize(ctx)
  // Expanded from the resize on, as the window's own reports of it see it.
  state.expanded = true
  const [position, area] = await Promise.all([win.outerPosition(), currentWorkArea(ctx), resizePanel(ctx, panel)])
  state.collapsedPosition = position
  ctx.saved.saveBarPosition(ctx.noteId, position)
  // The panel keeps the bar's top-left corner unless it would run off the work area.
  const panelPosition = area === null ? position : clampToWorkArea(position, panel, area)
  state.panelPosition = panelPosition
  await win.setMinSize(MIN_PANEL_SIZE)
  await win.setResizable(true)
  await moveWindow(ctx, panelPosition)
  await win.setFocus()
}

/**
 * Resolves at the first resize of the page's viewport from now on that gives it room for the
 * smallest panel: from then on the panel can be drawn at its size while the rest of the expand
 * (its limits, the move, the focus) goes on. Only a resize counts: a viewport that is that large
 * already may be a panel's that is about to become the bar. `stop` ends the watch.
 */
export function panelRoom(ctx: NotePageContext): { room: Promise<void>; stop: () => void } {
  const viewport = ctx.env.viewport
  if (viewport === undefined) return { room: new Promise(() => {}), stop: () => {} }
  const fits = () => {
    const size = viewport.size()
    return size.w >= MIN_PANEL_SIZE.w && size.h >= MIN_PANEL_SIZE.h
  }
  let stop = () => {}
  const room = new Promise<void>((resolve) => {
    stop = viewport.onResize(() => {
      if (!fits()) return
      stop()
      resolve()
    })
  })
  return { room, stop: () => stop() }
}

/**
 * Follows a change of the size settings; the new bar size of an expanded note waits for the
 * collapse. Before placement only the sizes are taken: placement sizes and places the window.
 * A collapsed bar is only resized: the shell has moved every bar to its place at the new size
 * before the pages hear of it, keeping stacked bars touching and inside the work area. Read back
 * here, the position could still be the one from before that move.
 */
export function applySizeSettings(ctx: NotePageContext, bar: Size, panel: Size): Promise<void> {
  return inTurn(ctx, () => followSizeSettings(ctx, bar, panel))
}

async function followSizeSettings(ctx: NotePageContext, bar: Size, panel: Size): Promise<void> {
  const state = ctx.state
  const unchanged = sameSize(bar, state.barSize) && sameSize(panel, state.panelSize)
  state.barSize = bar
  state.panelSize = panel
  if (unchanged || !state.placed) return
  const size = state.expanded ? savedPanelSize(ctx) : bar
  if (!state.expanded) {
    await ctx.window.setSize(size)
    return
  }
  await resizePanel(ctx, size)
  const area = await currentWorkArea(ctx)
  if (area === null) return
  const position = await ctx.window.outerPosition()
  const clamped = clampToWorkArea(position, size, area)
  if (!samePoint(clamped, position)) await moveWindow(ctx, clamped)
}

/** Gives the panel a size of the page's own choosing, which is not saved as the user's. */
async function resizePanel(ctx: NotePageContext, size: Size): Promise<void> {
  ctx.state.ownPanelSize = size
  await ctx.window.setSize(size)
}

/**
 * Remembers the panel's size for this note once the user resized it; the size the page gave it
 * itself is not remembered, so the settings' panel size keeps applying to the note.
 */
export async function savePanelSize(ctx: NotePageContext): Promise<void> {
  if (!ctx.state.expanded) return
  const [physical, scale] = await Promise.all([ctx.window.outerPhysicalSize(), ctx.window.scaleFactor()])
  const size = { w: roundHalfUp(physical.w / scale), h: roundHalfUp(physical.h / scale) }
  const own = ctx.state.ownPanelSize
  if (own !== null && sameSize(own, size)) return
  ctx.state.ownPanelSize = null
  ctx.saved.savePanelSize(ctx.noteId, size)
}

export function resetPanelSize(ctx: NotePageContext): Promise<void> {
  return inTurn(ctx, async () => {
    ctx.saved.removePanelSize(ctx.noteId)
    if (ctx.state.expanded) await resizePanel(ctx, ctx.state.panelSize)
  })
}

export function startPanelResize(ctx: NotePageContext, event: { button: number; preventDefault(): void }): void {
  if (event.button !== 0) return
  event.preventDefault()
  void ctx.window.startResizeDragging('SouthEast').catch(() => {})
}
