import { clampToWorkArea, defaultBarPosition } from '../geometry/work-area'
import { MIN_PANEL_SIZE, panelSizeFor, sameSize } from '../geometry/panel-size'
import { roundHalfUp } from '../geometry/rounding'
import { samePoint, type Size, type WorkArea } from '../geometry/types'
import type { NotePageContext } from './page-context'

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
export async function placeNoteWindow(ctx: NotePageContext, slot: number, placed: boolean): Promise<void> {
  const bar = ctx.state.barSize
  await ctx.window.setSize(bar)
  if (placed) {
    await saveBarPosition(ctx)
    return
  }
  const area = await currentWorkArea(ctx)
  if (area !== null) {
    const saved = ctx.saved.barPosition(ctx.noteId)
    const position = clampToWorkArea(saved ?? defaultBarPosition(slot, bar, area), bar, area)
    await ctx.window.setPosition(position)
    // A clamped saved position stays as it was stored, so the bar returns there once the monitor does.
    if (saved === null) ctx.saved.saveBarPosition(ctx.noteId, position)
  }
  await ctx.window.show()
}

const savedPanelSize = (ctx: NotePageContext): Size => panelSizeFor(ctx.saved.panelSize(ctx.noteId), ctx.state.panelSize)

/** Turns the window into the panel or back into the bar. */
export async function setExpanded(ctx: NotePageContext, expanded: boolean): Promise<void> {
  const [position, area] = await Promise.all([ctx.window.outerPosition(), currentWorkArea(ctx)])
  const state = ctx.state
  state.expanded = expanded
  const win = ctx.window
  if (expanded) {
    state.collapsedPosition = position
    ctx.saved.saveBarPosition(ctx.noteId, position)
    const panel = savedPanelSize(ctx)
    await win.setSize(panel)
    await win.setMinSize(MIN_PANEL_SIZE)
    await win.setResizable(true)
    // The panel keeps the bar's top-left corner unless it would run off the work area.
    const panelPosition = area === null ? position : clampToWorkArea(position, panel, area)
    state.panelPosition = panelPosition
    await win.setPosition(panelPosition)
    await win.setFocus()
    return
  }
  const panelStayed =
    state.collapsedPosition !== null && state.panelPosition !== null && samePoint(position, state.panelPosition)
  let target = panelStayed ? state.collapsedPosition! : position
  await win.setResizable(false)
  await win.setMinSize(null)
  await win.setSize(state.barSize)
  if (area !== null) target = clampToWorkArea(target, state.barSize, area)
  await win.setPosition(target)
  ctx.saved.saveBarPosition(ctx.noteId, target)
}

/** Follows a change of the size settings; the new bar size of an expanded note waits for the collapse. */
export async function applySizeSettings(ctx: NotePageContext, bar: Size, panel: Size): Promise<void> {
  const state = ctx.state
  const unchanged = sameSize(bar, state.barSize) && sameSize(panel, state.panelSize)
  state.barSize = bar
  state.panelSize = panel
  if (unchanged) return
  const size = state.expanded ? savedPanelSize(ctx) : bar
  await ctx.window.setSize(size)
  const area = await currentWorkArea(ctx)
  if (area === null) return
  const position = await ctx.window.outerPosition()
  const clamped = clampToWorkArea(position, size, area)
  if (!samePoint(clamped, position)) await ctx.window.setPosition(clamped)
}

/** Remembers the panel's size for this note. Program resizes count too, like the user's. */
export async function savePanelSize(ctx: NotePageContext): Promise<void> {
  if (!ctx.state.expanded) return
  const [size, scale] = await Promise.all([ctx.window.outerPhysicalSize(), ctx.window.scaleFactor()])
  ctx.saved.savePanelSize(ctx.noteId, { w: roundHalfUp(size.w / scale), h: roundHalfUp(size.h / scale) })
}

export async function resetPanelSize(ctx: NotePageContext): Promise<void> {
  ctx.saved.removePanelSize(ctx.noteId)
  if (ctx.state.expanded) await ctx.window.setSize(ctx.state.panelSize)
}

export function startPanelResize(ctx: NotePageContext, event: { button: number; preventDefault(): void }): void {
  if (event.button !== 0) return
  event.preventDefault()
  void ctx.window.startResizeDragging('SouthEast').catch(() => {})
}
