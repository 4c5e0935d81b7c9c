// The swipe of a library row on a touch screen, as a pure state machine: the row feeds it its
// pointer events and renders the offset it answers.

/** Movement, in px, that decides between a swipe and a scroll. */
export const SWIPE_START_PX = 12
/** A swipe must be this much more horizontal than vertical to start. */
export const SWIPE_SLOPE = 1.5
/** Offset, in px, from which letting go runs the action of that side. */
export const SWIPE_ACTION_PX = 80

export interface SwipeSides {
  left: boolean
  right: boolean
}

export type SwipeState =
  | { phase: 'idle' }
  | { phase: 'tracking'; startX: number; startY: number }
  | { phase: 'swiping'; startX: number; offset: number }

export const idleSwipe: SwipeState = { phase: 'idle' }

/** A pointer goes down: only a finger starts tracking. */
export function swipeDown(pointerType: string, x: number, y: number): SwipeState {
  return pointerType === 'touch' ? { phase: 'tracking', startX: x, startY: y } : idleSwipe
}

/**
 * The pointer moves. Before a swipe, a vertical move past the threshold gives the gesture to the
 * scroll; a clearly horizontal one starts the swipe (`started` tells the row to capture the
 * pointer). During it the row follows, except towards a side without an action.
 */
export function swipeMove(
  state: SwipeState,
  x: number,
  y: number,
  sides: SwipeSides,
): { state: SwipeState; started: boolean } {
  if (state.phase === 'idle') return { state, started: false }
  if (state.phase === 'tracking') {
    const dx = Math.abs(x - state.startX)
    const dy = Math.abs(y - state.startY)
    if (dy > SWIPE_START_PX) return { state: idleSwipe, started: false }
    if (dx > SWIPE_START_PX && dx > SWIPE_SLOPE * dy) {
      return { state: { phase: 'swiping', startX: state.startX, offset: follow(x - state.startX, sides) }, started: true }
    }
    return { state, started: false }
  }
  return { state: { ...state, offset: follow(x - state.startX, sides) }, started: false }
}

function follow(offset: number, sides: SwipeSides): number {
  if (offset < 0 && !sides.left) return 0
  if (offset > 0 && !sides.right) return 0
  return offset
}

export type SwipeOutcome = 'left' | 'right' | null

/**
 * The pointer goes up: answers the action to run and whether the click that follows belongs to
 * the swipe (and so is swallowed).
 */
export function swipeUp(state: SwipeState): { action: SwipeOutcome; swallowClick: boolean } {
  if (state.phase !== 'swiping') return { action: null, swallowClick: false }
  if (state.offset <= -SWIPE_ACTION_PX) return { action: 'left', swallowClick: true }
  if (state.offset >= SWIPE_ACTION_PX) return { action: 'right', swallowClick: true }
  return { action: null, swallowClick: true }
}

export function swipeOffset(state: SwipeState): number {
  return state.phase === 'swiping' ? state.offset : 0
}
