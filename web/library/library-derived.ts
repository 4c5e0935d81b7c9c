// What the library shows, worked out from the notes, the settings and the view's own state on
// every render. Pure, so the view and its tests share one definition.
import { filterNotes, noteDeleted, pageDefaultColor, tagCounts, type Note, type Settings } from '../core'

export type LibraryFilter = 'all' | 'trash'

export interface LibraryQuery {
  filter: LibraryFilter
  selectedTags: readonly string[]
  query: string
  selectedId: string | null
}

/** The trash holds the notes whose `deleted` is true; a missing or other value counts as false. */
export const isTrashed = (note: Pick<Note, 'deleted'>): boolean => noteDeleted(note)

/** "휴지통" in the trash, else the selected tags after "#", else "모든 노트". */
export function listTitle(inTrash: boolean, selectedTags: readonly string[]): string {
  if (inTrash) return '휴지통'
  if (selectedTags.length > 0) return selectedTags.map((tag) => `#${tag}`).join(' ')
  return '모든 노트'
}

/** The notes listed: the trash ignores the selected tags. */
export function shownNotes(notes: readonly Note[], view: Omit<LibraryQuery, 'selectedId'>): Note[] {
  const inTrash = view.filter === 'trash'
  return filterNotes(notes, { query: view.query, tags: inTrash ? [] : view.selectedTags, trash: inTrash })
}

/** The open note, only while it is on the side of the trash the view shows. */
export function selectedNote(notes: readonly Note[], selectedId: string | null, inTrash: boolean): Note | null {
  if (selectedId === null) return null
  const found = notes.find((note) => note.id === selectedId)
  return found !== undefined && isTrashed(found) === inTrash ? found : null
}

export interface NoteCounts {
  allCount: number
  trashCount: number
}

export function noteCounts(notes: readonly Note[]): NoteCounts {
  let trashCount = 0
  for (const note of notes) if (isTrashed(note)) trashCount++
  return { allCount: notes.length - trashCount, trashCount }
}

/** The bars' on-top default: the setting, true until the settings have loaded or when it is absent. */
export function defaultOnTop(settings: Settings | null): boolean {
  return typeof settings?.alwaysOnTop === 'boolean' ? settings.alwaysOnTop : true
}

/**
 * The colour of notes without one of their own: the setting, and until the settings have loaded
 * the page's default. The rows take it as an input, so a change redraws them.
 */
export function defaultColorOf(settings: Settings | null): string {
  return typeof settings?.defaultColor === 'string' ? settings.defaultColor : pageDefaultColor()
}

/** Whether "항상 위에 표시" is on for a note: its own flag when set, else the default. */
export function noteOnTop(note: Pick<Note, 'onTop'>, fallback: boolean): boolean {
  return typeof note.onTop === 'boolean' ? note.onTop : fallback
}

export { tagCounts }
