// A note window's page until its first expand: the bar in plain DOM over the page's session. The
// view with the panel and the editor (and the UI framework under them) loads at the first press,
// focus or pointer entering the bar, and takes the page over with the same session when the panel
// opens; an expand asked for before the code is there waits for it.
import type { NoteSession } from '../session/note-session'
import { openNoteMenu, sessionNote } from '../menu/open-note-menu'
import { barLook, drawBar } from './bar-element'

/** Shows the full view in `root` over the running session, in place of the bar. */
export type MountView = (root: HTMLElement, session: NoteSession) => void

export interface BarPageOptions {
  root: HTMLElement
  session: NoteSession
  /** The full view's code; loaded once, on the first sign of use. */
  loadView: () => Promise<MountView>
  /** The editor's code, loaded at the same time so that it is there for the panel. */
  loadEditor: () => Promise<unknown>
  /** Where the press and focus that start the loads are watched: the page's window. */
  events?: Pick<Window, 'addEventListener' | 'removeEventListener'>
}

const FIRST_SIGNS = ['mousedown', 'focus'] as const

/** Draws the bar and runs it until the full view takes over; returns the teardown of the bar. */
export function startBarPage({ root, session, loadView, loadEditor, events = window }: BarPageOptions): () => void {
  const bar = document.createElement('div')
  const draw = () => {
    const { note } = sessionNote(session)
    drawBar(bar, barLook(note, session.settings.settings?.barSize ?? 'small'), { tooltip: !session.getSnapshot().expanding })
  }
  draw()
  root.replaceChildren(bar)
  const stopNotes = session.notes.subscribe(draw)
  const stopSettings = session.settings.subscribe(draw)
  const stopSession = session.subscribe(draw)

  const onMouseDown = session.page.barMouseDown(() => void session.toggle())
  const onContextMenu = (event: MouseEvent) => {
    event.preventDefault()
    void openNoteMenu(session)
  }
  bar.addEventListener('mousedown', onMouseDown)
  bar.addEventListener('contextmenu', onContextMenu)

  const stopBar = () => {
    stopNotes()
    stopSettings()
    stopSession()
    bar.removeEventListener('mousedown', onMouseDown)
    bar.removeEventListener('contextmenu', onContextMenu)
    stopWatchingSigns()
  }

  // The code loads at the first sign of use; the view takes over only when the panel is asked
  // for. Mounting it earlier would keep the page busy between the two presses of a double-click,
  // and a press handled late no longer counts as the second one.
  let loading: Promise<MountView> | null = null
  const load = (): Promise<MountView> => {
    loading ??= loadView().catch((failure: unknown) => {
      // The bar stays; the next sign of use tries again.
      loading = null
      watchSigns()
      throw failure
    })
    return loading
  }
  let mounted = false
  session.panelReady = async () => {
    const mount = await load()
    if (mounted) return
    mounted = true
    stopBar()
    mount(root, session)
  }

  const onSign = () => {
    stopWatchingSigns()
    void loadEditor().catch(() => {})
    void load().catch(() => {})
  }
  function watchSigns() {
    for (const name of FIRST_SIGNS) events.addEventListener(name, onSign, true)
    bar.addEventListener('mouseenter', onSign)
  }
  function stopWatchingSigns() {
    for (const name of FIRST_SIGNS) events.removeEventListener(name, onSign, true)
    bar.removeEventListener('mouseenter', onSign)
  }
  watchSigns()
  return stopBar
}
