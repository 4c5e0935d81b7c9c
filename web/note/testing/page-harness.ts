import { createNotePage, type NotePage } from '../page/note-page'
import type { NoteWindowStart } from '../page/start-up'
import { savedStateIn } from '../platform/saved-state'
import { FakeNoteCommands } from './fake-commands'
import { FakeNoteWindow } from './fake-note-window'
import { MemoryStorage } from './memory-storage'

/** A note page over fakes, with a hand-driven clock and its own event target for mouse tracking. */
export function pageHarness(options: ConstructorParameters<typeof FakeNoteWindow>[0] & { id?: string; pixelRatio?: number } = {}) {
  const window = new FakeNoteWindow(options)
  const commands = new FakeNoteCommands()
  const storage = new MemoryStorage()
  const pointer = new EventTarget()
  const clock = { now: 10_000 }
  const cursor = { value: '' }
  // The page's viewport starts as the bar's; `viewport.resize` is the window's resize reaching it.
  const resizeListeners = new Set<() => void>()
  const viewport = {
    size: { w: 140, h: 18 },
    resize(w: number, h: number) {
      viewport.size = { w, h }
      for (const listener of [...resizeListeners]) listener()
    },
    listeners: () => resizeListeners.size,
  }
  const page: NotePage = createNotePage({
    noteId: options.id ?? 'n1',
    window,
    commands,
    saved: savedStateIn(() => storage),
    env: {
      now: () => clock.now,
      devicePixelRatio: () => options.pixelRatio ?? 1,
      pointerEvents: pointer,
      setCursor: (c) => {
        cursor.value = c
      },
      viewport: {
        size: () => viewport.size,
        onResize: (listener) => {
          resizeListeners.add(listener)
          return () => resizeListeners.delete(listener)
        },
      },
    },
  })
  const mouse = (type: 'mousemove' | 'mouseup', screenX: number, screenY: number) => {
    const event = new MouseEvent(type, { screenX, screenY, clientX: screenX, clientY: screenY })
    pointer.dispatchEvent(event)
  }
  return { page, ctx: page.context, state: page.context.state, window, commands, storage, pointer, clock, cursor, mouse, viewport }
}

/** A left-button mouse-down on the bar at the given screen point. */
/** Follows the page's window and places it at once, as the session does; returns the teardown. */
export function startedPage(page: NotePage, start: NoteWindowStart, expand: () => unknown): () => void {
  const following = page.follow(expand)
  following.place(start)
  return following.stop
}

export function mouseDown(
  screenX: number,
  screenY: number,
  extra: Partial<{ ctrlKey: boolean; altKey: boolean; button: number; target: EventTarget | null; clientX: number; clientY: number }> = {},
) {
  let prevented = false
  return {
    event: {
      button: 0,
      target: null,
      ctrlKey: false,
      altKey: false,
      screenX,
      screenY,
      clientX: screenX,
      clientY: screenY,
      ...extra,
      preventDefault: () => {
        prevented = true
      },
    },
    prevented: () => prevented,
  }
}

/** Lets every already-settled promise chain run. */
export const settle = async (rounds = 10) => {
  for (let i = 0; i < rounds; i++) await Promise.resolve()
}
