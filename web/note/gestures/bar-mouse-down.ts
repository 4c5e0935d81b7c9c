import { pressTime, type NotePageContext } from '../page/page-context'
import { classifyMouseDown } from './click-timing'
import { startPeel } from './peel'
import { trackPointer } from './pointer-tracking'
import { findTouchingGroup } from './touching-group'

/** The parts of a mouse-down the bar reads; React's and the DOM's events both fit. */
export interface BarMouseDown {
  button: number
  target: EventTarget | null
  ctrlKey: boolean
  altKey: boolean
  screenX: number
  screenY: number
  clientX: number
  clientY: number
  /** When the press came, on the page's clock; absent in hand-made events. */
  timeStamp?: number
  preventDefault(): void
}

/** Movement, in CSS pixels (|dx| + |dy|), before a press becomes a drag. */
export const DRAG_THRESHOLD = 3

const CONTROLS = 'button, input, textarea, a'

function onControl(target: EventTarget | null): boolean {
  return typeof (target as Element | null)?.closest === 'function' && (target as Element).closest(CONTROLS) !== null
}

/**
 * The mouse-down handler of the bar and of the panel's header: a double-click toggles, a drag moves
 * the window natively (the shell snaps it), Ctrl drags the touching bars along, Alt peels a new note.
 */
export function barMouseDown(ctx: NotePageContext, toggle: () => void): (event: BarMouseDown) => void {
  return (event) => {
    if (event.button !== 0 || onControl(event.target)) return
    const state = ctx.state
    const now = pressTime(ctx.env, event.timeStamp)
    if (classifyMouseDown(state, now) === 'toggle') {
      toggle()
      return
    }
    state.lastClickTime = now
    state.group = null
    const { ctrlKey: ctrl, altKey: alt } = event
    if (alt) event.preventDefault()
    const down = { screenX: event.screenX, screenY: event.screenY, clientX: event.clientX, clientY: event.clientY }

    const stop = trackPointer(ctx.env.pointerEvents, {
      up: () => stop(),
      move: (move) => {
        if (Math.abs(move.screenX - down.screenX) + Math.abs(move.screenY - down.screenY) < DRAG_THRESHOLD) return
        stop()
        state.lastClickTime = 0
        if (alt) {
          startPeel(ctx, down.clientX, down.clientY, move)
          return
        }
        void startDrag(ctx, ctrl)
      },
    })
  }
}

async function startDrag(ctx: NotePageContext, withGroup: boolean): Promise<void> {
  try {
    if (withGroup) {
      // The native drag waits for the group, so its first moves already carry the others along.
      ctx.state.group = await findTouchingGroup(ctx)
      ctx.saved.markCtrlDragTipSeen()
    }
    ctx.state.dragged = true
    await ctx.window.startDragging()
  } catch {
    // A failed group search or drag start leaves the bar where it is.
  }
}
