import type { Note } from '../../core/note'
import type { NotesModel } from '../../core/NotesModel'
import { noteTags } from '../../core/note-fields'

/** What the note's buttons and menu do to the note itself. */
export function noteActions(notes: NotesModel, id: string, note: Note | null, onTop: boolean) {
  return {
    /** On the desktop the shell makes the note and opens its bar expanded. */
    newNote: () => void notes.create(note ? noteTags(note) : [], true).catch(() => {}),
    // Hiding and trashing save at once, so the shell's window work follows without the save delay.
    hide: () => {
      notes.update(id, { hidden: true })
      void notes.flush()
    },
    trash: () => {
      notes.update(id, { deleted: true })
      void notes.flush()
    },
    togglePinned: () => notes.update(id, { pinned: !(note?.pinned === true) }),
    // Always an explicit boolean, so a note that followed the setting keeps its own choice from now on.
    toggleOnTop: () => notes.update(id, { onTop: !onTop }),
    setColor: (color: string) => notes.update(id, { color }),
  }
}

/** The note's `onTop` when set, else the setting, else on top. */
export function effectiveOnTop(note: Note | null, alwaysOnTop: boolean | undefined): boolean {
  if (typeof note?.onTop === 'boolean') return note.onTop
  return alwaysOnTop ?? true
}
