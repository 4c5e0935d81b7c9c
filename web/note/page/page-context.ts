import type { Point, Size } from '../geometry/types'
import type { TouchingGroup } from '../geometry/touching'
import type { NoteCommands } from '../platform/note-commands'
import type { NoteWindow } from '../platform/note-window'
import type { SavedState } from '../platform/saved-state'

/** Everything of the page outside the window and the shell that the gestures read. */
export interface PageEnvironment {
  /** Monotonic milliseconds, counted from long before the page loaded, so 0 means "long ago". */
  now(): number
  /**
   * When an event happened on the clock of `now`, from its time stamp; without one, now. A busy
   * page handles a press and the focus it brought long after they came, and not always in order.
   */
  eventTime?(timeStamp: number | undefined): number
  /** As `eventTime`, for a mouse event, whose stamp comes from the display server's clock. */
  pressTime?(timeStamp: number | undefined): number
  /** The page's device pixel ratio; 1 when it has none. */
  devicePixelRatio(): number
  /** Where mouse moves and the mouse-up are tracked while the button is held (the page's window). */
  pointerEvents: EventTarget
  /** Sets the page's cursor; an empty text restores the style sheet's. */
  setCursor(cursor: string): void
  /** The page's viewport in CSS pixels, and its resizes; a page without one never has room. */
  viewport?: Viewport
}

export interface Viewport {
  size(): Size
  /** Calls `listener` after each resize; returns the function that stops it. */
  onResize(listener: () => void): () => void
}

/** When an event happened, by its time stamp where the environment can read one. */
export function eventTime(env: PageEnvironment, timeStamp: number | undefined): number {
  return env.eventTime ? env.eventTime(timeStamp) : env.now()
}

/** When a mouse event happened, on the clock of `now`. */
export function pressTime(env: PageEnvironment, timeStamp: number | undefined): number {
  return env.pressTime ? env.pressTime(timeStamp) : eventTime(env, timeStamp)
}

/** One note window's geometry and gesture state; every page holds exactly one. */
export interface NotePageState {
  barSize: Size
  panelSize: Size
  expanded: boolean
  /** The bar's outer position just before the last expand. */
  collapsedPosition: Point | null
  /** Where the last expand put the panel; tells on collapse whether the user moved it. */
  panelPosition: Point | null
  lastClickTime: number
  lastFocusTime: number
  /** A press was handled and no focus event since: the next focus may be the one it asked for. */
  pressAwaitingFocus: boolean
  group: TouchingGroup | null
  latestGroupPosition: Point | null
  groupMoveRunning: boolean
  /** Set when a plain or Ctrl drag starts; read and cleared by the drag-tip check. */
  dragged: boolean
  /** Placement has run: from then on size changes may move the window. */
  placed: boolean
  /**
   * Where the page itself last moved the window, until a move of anyone else's is reported. Its
   * own moves (placement, clamping, expand and collapse) are not the user's and are never saved.
   */
  ownPosition: Point | null
  /**
   * The panel size the page itself last gave the window, until a size of anyone else's is found.
   * Only sizes the user chose are remembered for the note: a stored size would win over the
   * settings' panel size from then on.
   */
  ownPanelSize: Size | null
  /** The window geometry operation that runs now; the next one starts when it ends. */
  geometryTurn: Promise<void>
}

export interface NotePageContext {
  readonly noteId: string
  readonly window: NoteWindow
  readonly commands: NoteCommands
  readonly saved: SavedState
  readonly env: PageEnvironment
  readonly state: NotePageState
}

export function initialPageState(): NotePageState {
  return {
    barSize: { w: 140, h: 18 },
    panelSize: { w: 360, h: 480 },
    expanded: false,
    collapsedPosition: null,
    panelPosition: null,
    lastClickTime: 0,
    lastFocusTime: 0,
    pressAwaitingFocus: false,
    group: null,
    latestGroupPosition: null,
    groupMoveRunning: false,
    dragged: false,
    placed: false,
    ownPosition: null,
    ownPanelSize: null,
    geometryTurn: Promise.resolve(),
  }
}
