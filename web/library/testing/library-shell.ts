import type { Note } from '../../core'
import { installFakeIpc, type FakeIpc } from '../../shell/testing/fakeIpc'

export interface LibraryShellState {
  notes: Note[]
  settings: Record<string, unknown>
  /** Ids the next new_note calls answer, in order. */
  newIds: string[]
}

/**
 * A fake shell for the library window: it keeps "notes.json" in memory, merges saves by id, makes
 * notes for new_note and tells the page with "notes-changed", as the shell does.
 */
export function installLibraryShell(initial: Partial<LibraryShellState> = {}) {
  const shell: FakeIpc = installFakeIpc('library')
  const state: LibraryShellState = { settings: {}, newIds: [], ...initial, notes: structuredClone(initial.notes ?? []) }
  let made = 0
  shell
    .answer('load_notes', () => structuredClone(state.notes))
    .answer('load_settings', () => state.settings)
    .answer('save_notes', (args) => {
      for (const n of (args?.notes as Note[]) ?? []) {
        const at = state.notes.findIndex((held) => held.id === n.id)
        if (at >= 0) state.notes[at] = n
        else state.notes.push(n)
      }
      queueMicrotask(() => shell.send('notes-changed'))
      return null
    })
    .answer('new_note', (args) => {
      const id = state.newIds.shift() ?? `made-${++made}`
      const now = Date.now()
      state.notes.unshift({ id, body: '', tags: args?.tags as string[], pinned: false, deleted: false, createdAt: now, updatedAt: now })
      queueMicrotask(() => shell.send('notes-changed'))
      return id
    })
  return { shell, state }
}

/** Whether the page's save batches, taken together, carry a note with these fields. */
export function savedFields(shell: FakeIpc, id: string): Array<Partial<Note>> {
  return shell
    .argsOf('save_notes')
    .flatMap((args) => (args?.notes as Note[]) ?? [])
    .filter((n) => n.id === id)
}
