import type { Note } from './note'

// A missing `updatedAt` reads as NaN, so such a note neither replaces nor is replaced.
function isNewer(candidate: Note, kept: Note): boolean {
  return Number(candidate.updatedAt) > Number(kept.updatedAt)
}

/**
 * Both lists as one, each id once, in the order ids were first seen. The first entry for an id
 * stays unless a later one is strictly newer; a replaced entry keeps its position.
 */
export function mergeById(first: readonly Note[], second: readonly Note[]): Note[] {
  const merged: Note[] = []
  const positions = new Map<string, number>()
  const take = (note: Note) => {
    const at = positions.get(note.id)
    if (at === undefined) {
      positions.set(note.id, merged.length)
      merged.push(note)
    } else if (isNewer(note, merged[at])) {
      merged[at] = note
    }
  }
  for (const note of first) take(note)
  for (const note of second) take(note)
  return merged
}

/**
 * An id for a note made in a plain browser: a random UUID where the browser offers one, else
 * the time and random digits in base 36. The shell treats ids as opaque text.
 */
export function newNoteId(): string {
  const source = globalThis.crypto
  if (source && typeof source.randomUUID === 'function') return source.randomUUID()
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`
}
