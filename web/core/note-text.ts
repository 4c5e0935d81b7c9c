// Text the views show about notes. Lengths are UTF-16 code units, as the page's strings count;
// lines split at line feeds only.
import type { Note } from './note'
import { noteBody, noteDeleted, noteHtmlText, noteTags, noteTime } from './note-fields'

const TITLE_LENGTH = 80
const PREVIEW_LENGTH = 120
export const UNTITLED = '새 노트'

function contentLines(note: Pick<Note, 'body'>): string[] {
  return noteBody(note)
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
}

/** The first non-blank line of the body, trimmed and cut to 80 units. */
export function noteTitle(note: Pick<Note, 'body'>): string {
  const first = contentLines(note)[0]
  return first === undefined ? UNTITLED : first.slice(0, TITLE_LENGTH)
}

/** The lines after the title, on one line: the library list row. */
export function notePreview(note: Pick<Note, 'body'>): string {
  return contentLines(note).slice(1).join(' ').slice(0, PREVIEW_LENGTH)
}

/** The lines after the title, line by line: the library card. */
export function noteExcerpt(note: Pick<Note, 'body'>, max = 280): string {
  return contentLines(note).slice(1).join('\n').slice(0, max)
}

/**
 * Whether shown text needs its spaces kept as they are: a tab or a run of spaces, which a view
 * that only keeps line breaks would collapse. Such text is rare, and laying out kept spaces is
 * slow in the desktop program's engine.
 */
export function hasSpaceRuns(text: string): boolean {
  return /[\t\r]| {2}/.test(text)
}

function occurrences(text: string, needle: string): number {
  let count = 0
  for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + needle.length)) {
    count++
  }
  return count
}

export interface TaskProgress {
  done: number
  total: number
}

/** Checked and all task items of the stored HTML, or null when it has none. */
export function taskProgress(note: Pick<Note, 'html'>): TaskProgress | null {
  const html = noteHtmlText(note)
  if (!html) return null
  const total = occurrences(html, 'data-type="taskItem"')
  if (total === 0) return null
  return { done: occurrences(html, 'data-checked="true"'), total }
}

// Made at first use, as the date formatter below: every bar page loads this module, yet sorts
// and dates nothing until it opens, and making them costs a bar's start-up about 0.2 ms.
let koreanOrder: Intl.Collator | undefined
const korean = (): Intl.Collator => (koreanOrder ??= new Intl.Collator('ko'))

/** Every tag of the notes outside the trash with its number of uses, in Korean order. */
export function tagCounts(notes: readonly Note[]): Array<[string, number]> {
  const counts = new Map<string, number>()
  for (const note of notes) {
    if (noteDeleted(note)) continue
    for (const tag of noteTags(note)) counts.set(tag, (counts.get(tag) ?? 0) + 1)
  }
  return [...counts].sort(([a], [b]) => korean().compare(a, b))
}

export interface NoteFilter {
  query?: string
  tags?: readonly string[]
  trash?: boolean
}

// Lower-casing Hangul text is the costly part of a search over many notes, and notes are
// replaced, never changed in place, so each body is lower-cased once while it stays the same.
const lowerBodies = new WeakMap<Note, { body: string; lower: string }>()

function lowerBody(note: Note): string {
  const body = noteBody(note)
  const cached = lowerBodies.get(note)
  if (cached && cached.body === body) return cached.lower
  const lower = body.toLowerCase()
  lowerBodies.set(note, { body, lower })
  return lower
}

function matchesQuery(note: Note, query: string): boolean {
  if (lowerBody(note).includes(query)) return true
  return noteTags(note).some((tag) => tag.toLowerCase().includes(query))
}

function carriesTags(note: Note, tags: readonly string[]): boolean {
  if (tags.length === 0) return true
  const own = noteTags(note)
  return tags.every((tag) => own.includes(tag))
}

/**
 * The notes of the trash or outside it that carry every tag and match the search, pinned first,
 * then newest first. A note without a `deleted` flag is outside the trash.
 */
export function filterNotes(notes: readonly Note[], filter: NoteFilter): Note[] {
  const trash = Boolean(filter.trash)
  const tags = filter.tags ?? []
  const query = (filter.query ?? '').trim().toLowerCase()
  const found = notes.filter(
    (note) =>
      noteDeleted(note) === trash &&
      carriesTags(note, tags) &&
      (query === '' || matchesQuery(note, query)),
  )
  // Keys are read once per note rather than once per comparison; the sort is stable, so ties
  // keep the given order.
  const keyed = found.map((note) => ({
    note,
    pinned: note.pinned === true ? 1 : 0,
    time: noteTime(note.updatedAt),
  }))
  keyed.sort((a, b) => b.pinned - a.pinned || b.time - a.time)
  return keyed.map((entry) => entry.note)
}

// toLocaleDateString builds a formatter on every call, which a list of many old notes feels; one
// formatter with the same (default) options gives the same text.
let shortDateFormat: Intl.DateTimeFormat | undefined
const shortDate = (): Intl.DateTimeFormat => (shortDateFormat ??= new Intl.DateTimeFormat('ko-KR'))

const MINUTE = 60
const HOUR = 60 * MINUTE
const DAY = 24 * HOUR
const WEEK = 7 * DAY

/** "방금", minutes, hours or days ago, and the date itself from a week on. */
export function relativeTime(ms: number, now: number = Date.now()): string {
  const seconds = Math.floor((now - ms) / 1000)
  if (seconds < MINUTE) return '방금'
  if (seconds < HOUR) return `${Math.floor(seconds / MINUTE)}분 전`
  if (seconds < DAY) return `${Math.floor(seconds / HOUR)}시간 전`
  if (seconds < WEEK) return `${Math.floor(seconds / DAY)}일 전`
  return shortDate().format(ms)
}
