import type { Note } from '../../core/note'
import type { MenuItem } from '../../shell/bridge'
import { installFakeIpc, type FakeIpc } from '../../shell/testing/fakeIpc'

export interface NoteShellState {
  position: { x: number; y: number }
  /** Logical size. */
  size: { width: number; height: number }
  scale: number
  workArea: { x: number; y: number; width: number; height: number }
  notes: Note[]
  settings: Record<string, unknown>
  /** The id the next menu popup answers; null dismisses it. */
  menuChoice: string | null
  menus: MenuItem[][]
}

/** A fake shell for one note window: the window's geometry, the notes, the settings and menus. */
export function installNoteShell(noteId: string, initial: Partial<NoteShellState> = {}) {
  const shell: FakeIpc = installFakeIpc(`note-${noteId}`)
  const state: NoteShellState = {
    position: { x: 0, y: 0 },
    size: { width: 140, height: 18 },
    scale: 1,
    workArea: { x: 0, y: 0, width: 1920, height: 1040 },
    notes: [],
    settings: {},
    menuChoice: null,
    menus: [],
    ...initial,
  }
  let nextRid = 1
  shell
    .answer('load_notes', () => state.notes)
    .answer('load_settings', () => state.settings)
    .answer('save_notes', (args) => {
      for (const n of (args?.notes as Note[]) ?? []) {
        const at = state.notes.findIndex((held) => held.id === n.id)
        if (at >= 0) state.notes[at] = n
        else state.notes.push(n)
      }
      return null
    })
    .answer('new_note', () => 'created')
    .answer('plugin:window|scale_factor', () => state.scale)
    .answer('plugin:window|outer_position', () => ({ ...state.position }))
    .answer('plugin:window|outer_size', () => ({
      width: Math.round(state.size.width * state.scale),
      height: Math.round(state.size.height * state.scale),
    }))
    .answer('plugin:window|current_monitor', () => ({
      name: 'fake',
      position: { x: state.workArea.x, y: state.workArea.y },
      size: { width: state.workArea.width, height: state.workArea.height + 40 },
      workArea: {
        position: { x: state.workArea.x, y: state.workArea.y },
        size: { width: state.workArea.width, height: state.workArea.height },
      },
      scaleFactor: state.scale,
    }))
    .answer('plugin:window|set_size', (args) => {
      state.size = { width: Number(args?.width), height: Number(args?.height) }
      return null
    })
    .answer('plugin:window|set_position', (args) => {
      state.position = { x: Number(args?.x), y: Number(args?.y) }
      return null
    })
    .answer('plugin:menu|new', (args) => {
      state.menus.push(args?.items as MenuItem[])
      return nextRid++
    })
    .answer('plugin:menu|popup', () => state.menuChoice)
  return { shell, state }
}

/** The id of the menu item with this text, searched through submenus. */
export function menuItemId(items: readonly MenuItem[], text: string): string | undefined {
  for (const item of items) {
    if ((item.kind === 'item' || item.kind === 'check') && item.text === text) return item.id
    if (item.kind === 'submenu') {
      const inner = menuItemId(item.items, text)
      if (inner !== undefined) return inner
    }
  }
  return undefined
}

export function note(id: string, fields: Partial<Note> = {}): Note {
  return { id, body: '', tags: [], pinned: false, deleted: false, createdAt: 1, updatedAt: 1, ...fields }
}
