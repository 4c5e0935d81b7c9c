import type { NoteMove, NoteRect, Point } from '../geometry/types'

/** The shell commands that move, peel and show bars other than the page's own. */
export interface NoteCommands {
  noteRects(): Promise<NoteRect[]>
  moveNotes(moves: NoteMove[]): Promise<void>
  snapNote(id: string): Promise<void>
  /** Answers the new note's id. */
  peelNote(from: string, at: Point): Promise<string>
  showNote(id: string): Promise<void>
  showTip(id: string, text: string): Promise<void>
}

export type Invoke = (command: string, args?: object) => Promise<unknown>

export function noteCommandsOver(invoke: Invoke): NoteCommands {
  return {
    noteRects: async () => (await invoke('note_rects')) as NoteRect[],
    moveNotes: async (moves) => {
      await invoke('move_notes', { moves })
    },
    snapNote: async (id) => {
      await invoke('snap_note', { id })
    },
    peelNote: async (from, at) => String(await invoke('peel_note', { from, x: at.x, y: at.y })),
    showNote: async (id) => {
      await invoke('show_note', { id })
    },
    showTip: async (id, text) => {
      await invoke('show_tip', { id, text })
    },
  }
}
