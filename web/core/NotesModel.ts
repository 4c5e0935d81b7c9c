// One window's copy of all notes. Changes apply to the copy at once and reach storage in one
// batch shortly after the last of them; every reload merges into the copy by id and updatedAt,
// so a reload never loses a note this page holds or a change it has not saved yet.
import { emit, follow, invoke, isDesktop } from '../shell/bridge'
import { errorText, type Note } from './note'
import { mergeById, newNoteId } from './note-merge'
import { fetchNotes, storeNotes, watchNotes } from './notes-storage'

/** Milliseconds between the last change and the batched save. */
export const saveDelayMs = 400

export interface NotesState {
  /** The held notes without purged ones, in held order. */
  readonly notes: readonly Note[]
  readonly loaded: boolean
  /** The text of the last failed load or save; cleared by a successful save only. */
  readonly error: string | null
}

type Listener = () => void

export class NotesModel {
  private held: Note[] = []
  private readonly pending = new Map<string, Note>()
  private saveTimer: ReturnType<typeof setTimeout> | undefined
  /** Saves sent and not answered yet. */
  private readonly saving = new Set<Promise<void>>()
  private state: NotesState = { notes: [], loaded: false, error: null }
  private readonly listeners = new Set<Listener>()

  get notes(): readonly Note[] {
    return this.state.notes
  }

  get loaded(): boolean {
    return this.state.loaded
  }

  get error(): string | null {
    return this.state.error
  }

  /** For useSyncExternalStore: a new object after every change, the same one in between. */
  getSnapshot = (): NotesState => this.state

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener)
    return () => this.listeners.delete(listener)
  }

  /**
   * Loads the notes and follows every change of them, and saves on focus loss, before unload and
   * on the shell's "flush". Returns the function that ends all of it; pending changes are not
   * saved then.
   */
  start(): () => void {
    const stopWatching = watchNotes(() => void this.reload())
    const onLeave = () => void this.flush()
    window.addEventListener('blur', onLeave)
    window.addEventListener('beforeunload', onLeave)
    // The shell ends the process once every page has answered "flushed" (or after its bound).
    const stopFlushEvent = isDesktop
      ? follow('flush', () => {
          void this.flush()
            .then(() => this.settled())
            .finally(() => emit('flushed').catch(() => {}))
        })
      : () => {}
    void this.reload()
    return () => {
      stopWatching()
      window.removeEventListener('blur', onLeave)
      window.removeEventListener('beforeunload', onLeave)
      stopFlushEvent()
    }
  }

  /** Fetches the stored notes and merges them into the held copy. */
  async reload(): Promise<void> {
    let error = this.state.error
    try {
      const stored = await fetchNotes()
      this.held = mergeById(this.held, stored)
    } catch (failure) {
      error = errorText(failure)
    }
    this.publish({ loaded: true, error })
  }

  /** Saves the pending changes now. A failed save is not retried: the next change carries it. */
  async flush(): Promise<void> {
    clearTimeout(this.saveTimer)
    this.saveTimer = undefined
    if (this.pending.size === 0) return
    const batch = [...this.pending.values()]
    this.pending.clear()
    const saved = storeNotes(batch).then(
      () => this.publish({ error: null }),
      (failure) => this.publish({ error: errorText(failure) }),
    )
    this.saving.add(saved)
    try {
      await saved
    } finally {
      this.saving.delete(saved)
    }
  }

  /** Resolves once every save sent so far has been answered. */
  async settled(): Promise<void> {
    await Promise.allSettled([...this.saving])
  }

  /** Changes a held note; an id this page does not hold is ignored. */
  update(id: string, patch: Partial<Note> = {}): void {
    const current = this.held.find((note) => note.id === id)
    if (!current) return
    this.apply({ ...current, ...patch, updatedAt: Date.now() })
  }

  /**
   * Makes a note and answers its id. On the desktop the shell makes it (and opens its bar
   * expanded when `open`); the note arrives with the reload that follows.
   */
  async create(tags: string[] = [], open = false): Promise<string> {
    if (isDesktop) return invoke<string>('new_note', { tags, open })
    const now = Date.now()
    const note: Note = {
      id: newNoteId(),
      body: '',
      tags,
      pinned: false,
      deleted: false,
      createdAt: now,
      updatedAt: now,
    }
    this.apply(note)
    return note.id
  }

  trash(id: string): void {
    this.update(id, { deleted: true })
  }

  restore(id: string): void {
    this.update(id, { deleted: false })
  }

  /** Empties the note and keeps it as a tombstone, so the sync can remove it elsewhere too. */
  purge(id: string): void {
    this.update(id, { purged: true, body: '', html: '', tags: [] })
  }

  private apply(note: Note): void {
    const at = this.held.findIndex((held) => held.id === note.id)
    if (at >= 0) this.held[at] = note
    else this.held.unshift(note)
    this.publish({})
    this.pending.set(note.id, note)
    clearTimeout(this.saveTimer)
    this.saveTimer = setTimeout(() => void this.flush(), saveDelayMs)
  }

  private publish(change: Partial<Omit<NotesState, 'notes'>>): void {
    this.state = {
      ...this.state,
      ...change,
      notes: this.held.filter((note) => !note.purged),
    }
    for (const listener of [...this.listeners]) listener()
  }
}
