// In a plain browser the open note and the open drawer are history entries, so the back button
// closes them one at a time, the one opened last first.

export interface HistoryPlace {
  /** The open note, or null. */
  noteId: string | null
  drawerOpen: boolean
}

function stateOf(history: History): Record<string, unknown> | null {
  const state: unknown = history.state
  return typeof state === 'object' && state !== null ? (state as Record<string, unknown>) : null
}

export function carriesNote(history: History): boolean {
  const state = stateOf(history)
  return state !== null && 'wispletNote' in state
}

export function carriesDrawer(history: History): boolean {
  const state = stateOf(history)
  return state !== null && 'wispletDrawer' in state
}

/** Opening another note replaces the note's entry, so one back step always returns to the list. */
export function recordNote(history: History, id: string): void {
  if (carriesNote(history)) history.replaceState({ wispletNote: id }, '')
  else history.pushState({ wispletNote: id }, '')
}

export function recordDrawer(history: History): void {
  history.pushState({ wispletDrawer: true }, '')
}

/** What a history step leads to. */
export function placeOf(state: unknown): HistoryPlace {
  if (typeof state !== 'object' || state === null) return { noteId: null, drawerOpen: false }
  const { wispletNote, wispletDrawer } = state as Record<string, unknown>
  return { noteId: typeof wispletNote === 'string' ? wispletNote : null, drawerOpen: wispletDrawer === true }
}
