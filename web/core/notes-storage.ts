// The four operations under every notes model and the sync engine. In a desktop window the notes
// live in the shell's notes file; in a plain browser in one local-storage key of this origin.
import { follow, invoke, isDesktop } from '../shell/bridge'
import type { Note } from './note'
import { mergeById } from './note-merge'

export const BROWSER_NOTES_KEY = 'wisplet.notes'
/** This page's own signal that it changed the stored notes (storage events reach other pages only). */
export const NOTES_CHANGED_EVENT = 'wisplet-notes-changed'

/** The notes stored in this browser; missing or unreadable storage reads as none. */
export function readBrowserNotes(): Note[] {
  const text = localStorage.getItem(BROWSER_NOTES_KEY)
  if (text === null) return []
  try {
    const parsed: unknown = JSON.parse(text)
    // Anything but an array would break every later merge, so it counts as unreadable too.
    return Array.isArray(parsed) ? (parsed as Note[]) : []
  } catch {
    return []
  }
}

function writeBrowserNotes(notes: Note[]): void {
  localStorage.setItem(BROWSER_NOTES_KEY, JSON.stringify(notes))
  window.dispatchEvent(new Event(NOTES_CHANGED_EVENT))
}

/** Every note, deleted, purged and hidden ones included. */
export async function fetchNotes(): Promise<Note[]> {
  if (!isDesktop) return readBrowserNotes()
  const answer = await invoke<unknown>('load_notes')
  return Array.isArray(answer) ? (answer as Note[]) : []
}

/** Saves changed notes; storage keeps, per id, whichever copy is newer. */
export async function storeNotes(notes: Note[]): Promise<void> {
  if (isDesktop) {
    await invoke('save_notes', { notes })
    return
  }
  writeBrowserNotes(mergeById(readBrowserNotes(), notes))
}

/** Removes notes from storage for good. */
export async function dropNotes(ids: string[]): Promise<void> {
  if (ids.length === 0) return
  if (isDesktop) {
    await invoke('forget_notes', { ids })
    return
  }
  const gone = new Set(ids)
  writeBrowserNotes(readBrowserNotes().filter((note) => !gone.has(note.id)))
}

/** Calls back whenever the stored notes may have changed; returns the function that stops it. */
export function watchNotes(callback: () => void): () => void {
  return isDesktop ? watchShellNotes(callback) : watchBrowserNotes(callback)
}

function watchShellNotes(callback: () => void): () => void {
  return follow('notes-changed', () => callback())
}

function watchBrowserNotes(callback: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === BROWSER_NOTES_KEY) callback()
  }
  const onOwnChange = () => callback()
  window.addEventListener('storage', onStorage)
  window.addEventListener(NOTES_CHANGED_EVENT, onOwnChange)
  return () => {
    window.removeEventListener('storage', onStorage)
    window.removeEventListener(NOTES_CHANGED_EVENT, onOwnChange)
  }
}
