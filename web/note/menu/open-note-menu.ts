import { noteColor } from '../../core/note-colors'
import { filterNotes, noteTitle } from '../../core/note-text'
import { arrangeNotes, discard, openLibrary, openSettings, showAllNotes, showNote } from '../commands'
import type { NoteSession } from '../session/note-session'
import { effectiveOnTop, noteActions } from '../view/note-actions'
import { buildNoteMenu } from './note-menu'
import { popupMenu } from './popup-menu'

/** The note's own note and its actions, as they stand in the session now. */
export function sessionNote(session: NoteSession) {
  const note = session.notes.notes.find((n) => n.id === session.noteId) ?? null
  const onTop = effectiveOnTop(note, session.settings.settings?.alwaysOnTop)
  return { note, onTop, actions: noteActions(session.notes, session.noteId, note, onTop) }
}

/** Builds the note menu for the bar or the panel and pops it up at the cursor. */
export async function openNoteMenu(session: NoteSession): Promise<void> {
  const { noteId, page } = session
  // A bar holds only its own note; the list of the others is asked for when the menu opens.
  const listed = await session.notes.listNotes().catch(() => session.notes.notes)
  const { note, onTop, actions } = sessionNote(session)
  const others = filterNotes(listed, { query: '', tags: [], trash: false })
    .filter((n) => n.id !== noteId)
    .map((n) => ({ id: n.id, title: noteTitle(n), hidden: n.hidden === true }))
  const menu = buildNoteMenu({
    expanded: session.expanded,
    pinned: note?.pinned === true,
    onTop,
    colorId: noteColor(note).id,
    otherNotes: others,
    actions: {
      toggleExpanded: () => void session.toggle(),
      newNote: actions.newNote,
      showNote: (id) => discard(showNote(id)),
      showAllNotes: () => discard(showAllNotes()),
      openLibrary: () => discard(openLibrary()),
      arrange: (mode) => discard(mode === 'below' ? arrangeNotes(mode, noteId) : arrangeNotes(mode)),
      setColor: actions.setColor,
      toggleOnTop: actions.toggleOnTop,
      togglePinned: actions.togglePinned,
      resetPanelSize: () => discard(page.resetPanelSize()),
      hide: actions.hide,
      trash: actions.trash,
      openSettings: () => discard(openSettings()),
    },
  })
  await popupMenu(menu)
}
