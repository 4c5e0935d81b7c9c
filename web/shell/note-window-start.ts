// A note window's page start-up: the session and the plain bar; the React view and the editor
// load on the bar's first sign of use.
import { loadRichEditor } from '../editor/editor-loader'
import { startBarPage } from '../note/bar/bar-page'
import { NoteSession } from '../note/session/note-session'
import { realNotePage, shellStart } from '../note/session/real-session'

export function startNoteWindowPage(noteId: string, documentElement: HTMLElement, root: HTMLElement): void {
  documentElement.classList.add('is-note')
  const session = new NoteSession(noteId, realNotePage(noteId), shellStart())
  // Both live as long as the page.
  session.start()
  startBarPage({
    root,
    session,
    loadView: async () => (await import('./note-view-mount')).mountNoteView,
    loadEditor: loadRichEditor,
  })
}
