// Readers of a note's keys with their defaults. Notes come from the file, from browser storage and
// from the sync, written by other versions and other programs; a key of the wrong type must read
// as its default rather than break a view.
import type { Note } from './note'

const isString = (value: unknown): value is string => typeof value === 'string'

/** The plain-text body; anything but text reads as none. */
export function noteBody(note: { body?: unknown }): string {
  return isString(note.body) ? note.body : ''
}

/** The tags; not a list reads as no tags, and entries that are not text are left out. */
export function noteTags(note: { tags?: unknown }): string[] {
  return Array.isArray(note.tags) ? note.tags.filter(isString) : []
}

/** The stored rich text, or undefined when there is none (or it is not text). */
export function noteHtmlText(note: { html?: unknown }): string | undefined {
  return isString(note.html) ? note.html : undefined
}

/**
 * Whether the note is in the trash: only a `deleted` of true puts it there. A record without the
 * key (written by another program or version) is outside the trash, as the shell reads it too.
 */
export function noteDeleted(note: { deleted?: unknown }): boolean {
  return note.deleted === true
}

/** A time in milliseconds; a missing or non-number time reads as 0. */
export function noteTime(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

const readers = new WeakMap<object, Note>()

/**
 * The note as views read it: every key of the right type or its default. The stored record itself
 * is left as it is, so saving a change never rewrites keys this page does not understand. The read
 * copy is kept per record, so a record that has not changed keeps the same copy.
 */
export function readNote(stored: Note): Note {
  const known = readers.get(stored)
  if (known) return known
  const raw = stored as unknown as Record<string, unknown>
  const read: Note = {
    ...stored,
    body: noteBody(raw),
    tags: noteTags(raw),
    pinned: raw.pinned === true,
    deleted: noteDeleted(raw),
    createdAt: noteTime(raw.createdAt),
    updatedAt: noteTime(raw.updatedAt),
  }
  const html = noteHtmlText(raw)
  if (html === undefined) delete read.html
  else read.html = html
  if (!isString(raw.color)) delete read.color
  if (typeof raw.onTop !== 'boolean') delete read.onTop
  if (typeof raw.hidden !== 'boolean') delete read.hidden
  readers.set(stored, read)
  return read
}
