import { tagsOf, type Note } from '../core'
import type { EditorNote } from '../editor'

// The editor expects text fields and a list of tags; a stored note with other types opens as if
// those fields were empty (they are written back only once the user edits them).
const cache = new WeakMap<Note, EditorNote>()

/** The note as the editor reads it, the same object for the same note. */
export function editorNote(note: Note): EditorNote {
  const sound =
    typeof note.body === 'string' && (note.html === undefined || typeof note.html === 'string') && Array.isArray(note.tags) && tagsOf(note) === note.tags
  if (sound) return note
  let cleaned = cache.get(note)
  if (!cleaned) {
    cleaned = {
      id: note.id,
      body: typeof note.body === 'string' ? note.body : '',
      html: typeof note.html === 'string' ? note.html : undefined,
      tags: tagsOf(note),
    }
    cache.set(note, cleaned)
  }
  return cleaned
}
