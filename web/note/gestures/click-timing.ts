import type { NotePageState } from '../page/page-context'

/** A mouse-down this soon after the window took the focus starts a double-click but never ends one. */
export const FOCUS_CLICK_MS = 80
/** Two mouse-downs closer than this make a double-click. */
export const DOUBLE_CLICK_MS = 450

/**
 * The first click on an unfocused window is eaten by the activation on some systems, so the focus
 * itself counts as a click unless a real one came just before it. On X11 the window manager hands
 * the focus over a few milliseconds after the press that asked for it: that press is the first
 * click, and the focus rule must not swallow the second one.
 */
export function noteWindowFocused(state: NotePageState, now: number): void {
  const clicked = state.lastClickTime !== 0
  const pressJustBefore = clicked && now - state.lastClickTime <= FOCUS_CLICK_MS
  // On a busy machine the page may handle that focus long after the press that asked for it; with
  // no other press between, it is still that press's focus while a double-click could follow.
  const pressThatFocused = clicked && state.pressAwaitingFocus && now - state.lastClickTime < DOUBLE_CLICK_MS
  state.pressAwaitingFocus = false
  if (pressJustBefore || pressThatFocused) return
  state.lastFocusTime = now
  state.lastClickTime = now
}

/** Whether this mouse-down completes a double-click (and so toggles) or begins a press. */
export function classifyMouseDown(state: NotePageState, now: number): 'toggle' | 'press' {
  if (now < state.lastFocusTime) {
    // Stamped before the focus the page has already handled: the press that brought it. That
    // focus was no click of its own; this press is the first one.
    state.lastFocusTime = 0
    state.pressAwaitingFocus = false
    return 'press'
  }
  if (now - state.lastFocusTime < FOCUS_CLICK_MS) {
    // This press starts the double-click, and the focus has no part in the next one. A busy page
    // handles the focus and both presses at once, and reads each press with a better idea of the
    // mouse clock than the last: both can look this close to the focus.
    state.lastFocusTime = 0
    state.lastClickTime = now
    state.pressAwaitingFocus = true
    return 'press'
  }
  if (now - state.lastClickTime < DOUBLE_CLICK_MS) {
    state.lastClickTime = 0
    state.pressAwaitingFocus = false
    return 'toggle'
  }
  state.pressAwaitingFocus = true
  return 'press'
}
