import { barMouseDown, type BarMouseDown } from '../gestures/bar-mouse-down'
import { InputClock } from '../gestures/input-clock'
import type { Size } from '../geometry/types'
import type { NoteCommands } from '../platform/note-commands'
import type { NoteWindow } from '../platform/note-window'
import type { SavedState } from '../platform/saved-state'
import * as geometry from './geometry'
import { initialPageState, type NotePageContext, type PageEnvironment } from './page-context'
import { followNoteWindow, watchWindowFocus, type NoteWindowFollowing } from './start-up'

/** The note page's geometry and gestures, as the note window view uses them. */
export interface NotePage {
  readonly context: NotePageContext
  applySizeSettings(bar: Size, panel: Size): Promise<void>
  setExpanded(expanded: boolean): Promise<void>
  /** Resolves once the page's viewport has room for the panel; `stop` ends the watch. */
  panelRoom(): { room: Promise<void>; stop: () => void }
  resetPanelSize(): Promise<void>
  startPanelResize(event: { button: number; preventDefault(): void }): void
  barMouseDown(toggle: () => void): (event: BarMouseDown) => void
  /** The start-up wiring: the window's events followed now, the placement when `place` is called. */
  follow(expand: () => unknown): NoteWindowFollowing
  watchFocus(target?: EventTarget): () => void
}

export interface NotePageDeps {
  noteId: string
  window: NoteWindow
  commands: NoteCommands
  saved: SavedState
  env: PageEnvironment
}

export function createNotePage(deps: NotePageDeps): NotePage {
  const context: NotePageContext = { ...deps, state: initialPageState() }
  return {
    context,
    applySizeSettings: (bar, panel) => geometry.applySizeSettings(context, bar, panel),
    setExpanded: (expanded) => geometry.setExpanded(context, expanded),
    panelRoom: () => geometry.panelRoom(context),
    resetPanelSize: () => geometry.resetPanelSize(context),
    startPanelResize: (event) => geometry.startPanelResize(context, event),
    barMouseDown: (toggle) => barMouseDown(context, toggle),
    follow: (expand) => followNoteWindow(context, expand),
    watchFocus: (target) => watchWindowFocus(context, target),
  }
}

/** The environment of a real page. */
export function browserEnvironment(): PageEnvironment {
  // Counted from the epoch rather than from the page's load: a click time of 0 stands for "no click
  // yet", and with a clock that starts at the load a first click within 450 ms of it would count
  // as the second half of a double-click.
  const now = () => performance.timeOrigin + performance.now()
  const stamp = (timeStamp: number | undefined) =>
    typeof timeStamp === 'number' && timeStamp > 0 ? performance.timeOrigin + timeStamp : now()
  // The pointer's moves over the bar tell the mouse clock's lead before a press needs it.
  const mouseClock = new InputClock()
  const observe = (event: Event) => mouseClock.observe(stamp(event.timeStamp), now())
  window.addEventListener('mousemove', observe, { capture: true, passive: true })
  window.addEventListener('mouseover', observe, { capture: true, passive: true })
  return {
    now,
    eventTime: stamp,
    pressTime: (timeStamp) => {
      const at = stamp(timeStamp)
      mouseClock.observe(at, now())
      return mouseClock.toPage(at)
    },
    devicePixelRatio: () => window.devicePixelRatio || 1,
    pointerEvents: window,
    setCursor: setPageCursor,
    viewport: {
      size: () => ({ w: window.innerWidth, h: window.innerHeight }),
      onResize: (listener) => {
        window.addEventListener('resize', listener)
        return () => window.removeEventListener('resize', listener)
      },
    },
  }
}

const PAGE_CURSOR_STYLE_ID = 'page-cursor'

/**
 * The bar's own rules set a cursor of their own, so a cursor on the body would not show. While a
 * gesture asks for one, a rule over every element wins instead; an empty text removes it.
 */
function setPageCursor(cursor: string): void {
  document.getElementById(PAGE_CURSOR_STYLE_ID)?.remove()
  if (cursor === '') return
  const style = document.createElement('style')
  style.id = PAGE_CURSOR_STYLE_ID
  style.textContent = `* { cursor: ${cursor} !important; }`
  document.head.appendChild(style)
}
