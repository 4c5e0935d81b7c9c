import type { NoteMove, NoteRect, Point } from '../geometry/types'
import type { NoteCommands } from '../platform/note-commands'

export type CommandCall =
  | ['noteRects']
  | ['moveNotes', NoteMove[]]
  | ['snapNote', string]
  | ['peelNote', string, Point]
  | ['showNote', string]
  | ['showTip', string, string]

interface Deferred<T> {
  promise: Promise<T>
  resolve(value: T): void
  reject(reason: unknown): void
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void
  let reject!: (r: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

/**
 * Shell commands that record each call. By default they answer at once (`rects` for `note_rects`,
 * `peelId` for `peel_note`); with `holdMoves` or `holdPeel` each call waits until the test settles it.
 */
export class FakeNoteCommands implements NoteCommands {
  calls: CommandCall[] = []
  rects: NoteRect[] = []
  peelId = 'peeled'
  holdMoves = false
  holdPeel = false
  pendingMoves: Deferred<void>[] = []
  pendingPeel: Deferred<string> | null = null
  failNoteRects = false

  callsOf<K extends CommandCall[0]>(kind: K): Extract<CommandCall, [K, ...unknown[]]>[] {
    return this.calls.filter((c) => c[0] === kind) as Extract<CommandCall, [K, ...unknown[]]>[]
  }

  async noteRects() {
    this.calls.push(['noteRects'])
    if (this.failNoteRects) throw 'note_rects failed'
    return this.rects
  }
  moveNotes(moves: NoteMove[]) {
    this.calls.push(['moveNotes', moves])
    if (!this.holdMoves) return Promise.resolve()
    const d = deferred<void>()
    this.pendingMoves.push(d)
    return d.promise
  }
  async snapNote(id: string) {
    this.calls.push(['snapNote', id])
  }
  peelNote(from: string, at: Point) {
    this.calls.push(['peelNote', from, at])
    if (!this.holdPeel) return Promise.resolve(this.peelId)
    this.pendingPeel = deferred<string>()
    return this.pendingPeel.promise
  }
  async showNote(id: string) {
    this.calls.push(['showNote', id])
  }
  async showTip(id: string, text: string) {
    this.calls.push(['showTip', id, text])
  }
}
