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

/**
 * Every note, deleted, purged and hidden ones included; with `ids`, only the stored notes with
 * those ids (an unknown id is simply absent). A shell that answers more than was asked for is
 * answered from: the notes asked for are picked out of it.
 */
export async function fetchNotes(ids?: readonly string[]): Promise<Note[]> {
  const early = ids === undefined ? takeEarlyLoad(undefined) : undefined
  const all = early ? noteList(await early) : isDesktop ? await loadShellNotes(ids) : readBrowserNotes()
  if (ids === undefined) return all
  const wanted = new Set(ids)
  return all.filter((note) => wanted.has(note.id))
}

/**
 * The purged notes (tombstones) only; in a desktop window the shell picks them out of its copy of
 * the file, so a large file is not handed over whole. A shell that cannot pick them answers more,
 * and they are picked out here.
 */
export async function fetchPurgedNotes(): Promise<Note[]> {
  const notes = isDesktop ? noteList(await loadShellAnswer({ purged: true })) : readBrowserNotes()
  return notes.filter((note) => note.purged === true)
}

/** The start of the library's list, or every note when the shell sent them all instead. */
export interface ListHead {
  notes: Note[]
  /** Whether `notes` are every stored note. */
  whole: boolean
}

/**
 * The start of the library's list, in its order: the first `count` notes neither in the trash
 * nor purged, pinned ones first, then the most recently changed. The shell cuts them from its
 * copy of the file, far sooner than it hands over the whole of a large one; for a file whose list
 * only the whole tells it sends every note. Undefined in a plain browser, which reads every note
 * at once anyway, or for an answer of another shape.
 */
export async function fetchListHead(count: number): Promise<ListHead | undefined> {
  if (!isDesktop) return undefined
  const answer = await (takeEarlyLoad(count) ?? loadShellAnswer({ first: count }))
  if (Array.isArray(answer)) return { notes: answer as Note[], whole: true }
  const head = typeof answer === 'object' && answer !== null ? (answer as { head?: unknown }).head : undefined
  return Array.isArray(head) ? { notes: head as Note[], whole: false } : undefined
}

const noteList = (answer: unknown): Note[] => (Array.isArray(answer) ? (answer as Note[]) : [])

async function loadShellNotes(ids: readonly string[] | undefined): Promise<Note[]> {
  return noteList(await loadShellAnswer(ids === undefined ? undefined : { ids }))
}

function loadShellAnswer(
  args: { ids: readonly string[] } | { first: number } | { purged: true } | undefined,
): Promise<unknown> {
  return args ? invoke<unknown>('load_notes', args) : invoke<unknown>('load_notes')
}

const askFor = (head: number | undefined) => (head === undefined ? undefined : { first: head })

interface EarlyLoad {
  /** The list head's length asked for; undefined for every note. */
  head: number | undefined
  answer: Promise<unknown>
  /** Whether the stored notes changed after the load was asked for. */
  changed: boolean
  stopWatching: () => void
}

let earlyLoad: EarlyLoad | undefined

/**
 * Asks the shell for every note now (with `head`, for the list head of that length), before the
 * page's views have started: a large notes file takes the shell a while to send, and meanwhile
 * the page loads and draws its first frame. The next `fetchNotes()` of all notes (or
 * `fetchListHead` of that length) takes this answer, unless the stored notes changed in between
 * (it then asks again, so nothing older than the change is shown). Only in a desktop window.
 */
export function loadNotesEarly(head?: number): void {
  if (!isDesktop || earlyLoad) return
  // Followed before the load is asked for, so a change the answer may miss is seen.
  const load: EarlyLoad = { head, answer: Promise.resolve([]), changed: false, stopWatching: () => {} }
  load.stopWatching = watchShellNotes(() => {
    load.changed = true
  })
  load.answer = loadShellAnswer(askFor(head))
  // A load nobody takes must not report an unhandled failure; the taker sees the failure itself.
  load.answer.catch(() => {})
  earlyLoad = load
}

/** Drops an early load nobody took; only tests call this. */
export function forgetEarlyLoadForTesting(): void {
  earlyLoad?.stopWatching()
  earlyLoad = undefined
}

function takeEarlyLoad(head: number | undefined): Promise<unknown> | undefined {
  const load = earlyLoad
  if (!load || load.head !== head) return undefined
  earlyLoad = undefined
  // An answer read before a change (a note written or removed meanwhile) is not used: the notes
  // are asked for again. One shell registration serves every follower of an event, so the
  // taker's own stays in place when this one stops.
  return load.answer
    .finally(load.stopWatching)
    .then((answer) => (load.changed ? loadShellAnswer(askFor(head)) : answer))
}

/**
 * What a change of the stored notes touched: every note, or the notes whose stored record changed
 * (`ids`) and those dropped from storage (`removed`).
 */
export type NotesChange = { all: true } | { all: false; ids: readonly string[]; removed: readonly string[] }

export const EVERY_NOTE: NotesChange = Object.freeze({ all: true })

const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === 'string')

/** The shell's "notes-changed" payload; anything but a list of ids counts as every note. */
export function readNotesChange(payload: unknown): NotesChange {
  if (typeof payload !== 'object' || payload === null) return EVERY_NOTE
  const { all, ids, removed } = payload as Record<string, unknown>
  if (all === true || !isTextList(ids)) return EVERY_NOTE
  if (removed !== undefined && !isTextList(removed)) return EVERY_NOTE
  return { all: false, ids, removed: removed ?? [] }
}

/** Whether a change may have touched the note with this id. */
export const changeTouches = (change: NotesChange, id: string): boolean =>
  change.all || change.ids.includes(id) || change.removed.includes(id)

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

/**
 * Calls back whenever the stored notes may have changed, with what the change touched (in a
 * browser always every note); returns the function that stops it.
 */
export function watchNotes(callback: (change: NotesChange) => void): () => void {
  return isDesktop ? watchShellNotes(callback) : watchBrowserNotes(callback)
}

function watchShellNotes(callback: (change: NotesChange) => void): () => void {
  return follow('notes-changed', (payload) => callback(readNotesChange(payload)))
}

function watchBrowserNotes(callback: (change: NotesChange) => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === BROWSER_NOTES_KEY) callback(EVERY_NOTE)
  }
  const onOwnChange = () => callback(EVERY_NOTE)
  window.addEventListener('storage', onStorage)
  window.addEventListener(NOTES_CHANGED_EVENT, onOwnChange)
  return () => {
    window.removeEventListener('storage', onStorage)
    window.removeEventListener(NOTES_CHANGED_EVENT, onOwnChange)
  }
}
