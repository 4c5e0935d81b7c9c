// The note window's React view, mounted over the page's running session in place of the plain bar.
import { StrictMode } from 'react'
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'
import { NoteWindowView } from '../note/NoteWindowView'
import type { NoteSession } from '../note/session/note-session'
import { CrashScreen } from './CrashScreen'
// The panel's, the editor's and the crash screen's rules; the bar's came with the page.
import './view-styles'

export function mountNoteView(root: HTMLElement, session: NoteSession): void {
  const reactRoot = createRoot(root)
  // At once, so the bar the view draws replaces the plain one in the same frame.
  flushSync(() =>
    reactRoot.render(
      <StrictMode>
        <CrashScreen>
          <NoteWindowView noteId={session.noteId} session={session} />
        </CrashScreen>
      </StrictMode>,
    ),
  )
}
