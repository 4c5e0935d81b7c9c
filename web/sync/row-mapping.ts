// Notes to rows of the service's `notes` table and back. `hidden` and `onTop` belong to the
// machine: they never leave it, and a pulled note takes them from the local copy it replaces.
import type { Note } from '../core'

/** A row as `push_notes` takes it. */
export interface NoteRow {
  id: string
  body: string
  html: string | null
  tags: string[]
  pinned: boolean
  deleted: boolean
  purged: boolean
  color: string | null
  created_at: number
  updated_at: number
}

/** A row as a pull answers it; nothing about its fields is trusted. */
export type PulledRow = Record<string, unknown>

export function noteToRow(note: Note): NoteRow {
  return {
    id: note.id,
    body: note.body,
    html: note.html ?? null,
    tags: note.tags,
    pinned: note.pinned,
    deleted: note.deleted,
    purged: note.purged === true,
    color: note.color ?? null,
    created_at: Math.round(note.createdAt),
    updated_at: Math.round(note.updatedAt),
  }
}

/** A time column read as a number; null when it holds no number at all. */
function timeOf(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Number(value)
    return Number.isFinite(parsed) ? parsed : null
  }
  return null
}

/** The note id of a pulled row; null for anything that has none. */
export function rowId(row: unknown): string | null {
  if (typeof row !== 'object' || row === null) return null
  const { id } = row as PulledRow
  return typeof id === 'string' && id !== '' ? id : null
}

/**
 * The note a pulled row stands for, with the machine's own keys of `local`; null for a row that
 * cannot be a note (no text id, no change time), which the pull skips rather than store.
 */
export function rowToNote(pulled: unknown, local: Note | undefined): Note | null {
  const id = rowId(pulled)
  if (id === null) return null
  const row = pulled as PulledRow
  const updatedAt = timeOf(row.updated_at)
  if (updatedAt === null) return null
  const note: Note = {
    id,
    body: typeof row.body === 'string' ? row.body : '',
    tags: Array.isArray(row.tags) ? row.tags.filter((tag): tag is string => typeof tag === 'string') : [],
    pinned: row.pinned === true,
    deleted: row.deleted === true,
    createdAt: timeOf(row.created_at) ?? 0,
    updatedAt,
  }
  if (typeof row.html === 'string') note.html = row.html
  if (row.purged === true) note.purged = true
  if (typeof row.color === 'string' && row.color !== '') note.color = row.color
  if (local?.hidden === true) note.hidden = true
  if (local && 'onTop' in local) note.onTop = local.onTop
  return note
}
