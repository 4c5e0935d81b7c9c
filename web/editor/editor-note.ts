import type { Note, NotesModel } from '../core'

/** What the editor reads of a note; the full record fits. */
export type EditorNote = Pick<Note, 'id' | 'body' | 'html' | 'tags'>

/** What the editor writes back: the rich text with its plain text, or the tags. */
export type NotePatch = Pick<Partial<Note>, 'html' | 'body' | 'tags'>

/**
 * The part of the notes model the editor calls; the model itself fits, and so does a test fake.
 * With `addDraft`, text still in the tag field is committed by every save.
 */
export type NoteUpdates = Pick<NotesModel, 'update'> & Partial<Pick<NotesModel, 'addDraft'>>
