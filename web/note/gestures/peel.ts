import { grabOffset, peelTarget } from '../geometry/peel'
import type { Point } from '../geometry/types'
import type { NotePageContext } from '../page/page-context'
import { trackPointer } from './pointer-tracking'

/**
 * Alt-drag: a new note comes off this bar and follows the cursor until the button is released,
 * then snaps, shows and expands. The source bar stays put. The new bar is moved only by
 * `move_notes`, at most one call in flight, always to the newest position.
 */
export function startPeel(ctx: NotePageContext, clientX: number, clientY: number, firstMove: MouseEvent): void {
  const from = ctx.noteId
  const ratio = ctx.env.devicePixelRatio() || 1
  // The current bar size is used also when the gesture starts on a panel's header: the new note is a bar.
  const grab = grabOffset(clientX, clientY, ctx.state.barSize)
  const target = (e: MouseEvent): Point => peelTarget(e, grab, ratio)

  ctx.env.setCursor('copy')
  const newId = ctx.commands.peelNote(from, target(firstMove))
  newId.catch(() => {})

  let latest: Point | null = null
  let released = false
  let pumping = false
  let failed = false
  let finished = false

  const pump = async (): Promise<void> => {
    if (pumping || failed || finished) return
    pumping = true
    try {
      const id = await newId
      while (latest !== null) {
        const position = latest
        latest = null
        await ctx.commands.moveNotes([{ id, x: position.x, y: position.y }])
      }
      if (released) {
        finished = true
        await ctx.commands.snapNote(id)
        await ctx.commands.showNote(id)
      }
    } catch {
      failed = true
    } finally {
      pumping = false
    }
    if (latest !== null) void pump()
  }

  const stop = trackPointer(ctx.env.pointerEvents, {
    move: (e) => {
      latest = target(e)
      void pump()
    },
    up: (e) => {
      stop()
      ctx.env.setCursor('')
      latest = target(e)
      released = true
      void pump()
    },
  })
}
