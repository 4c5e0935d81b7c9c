import type { Note } from '../note'

/** A stored-looking note; tests name only what matters to them. */
export function note(id: string, fields: Partial<Note> = {}): Note {
  return {
    id,
    body: `${id} body`,
    tags: [],
    pinned: false,
    deleted: false,
    createdAt: 1,
    updatedAt: 1,
    ...fields,
  }
}
