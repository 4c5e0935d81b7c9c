// One window's copy of all notes. Changes apply to the copy at once and reach storage in one
// batch shortly after the last of them; every reload merges into the copy by id and updatedAt,
// so a reload never loses a note this page holds or a change it has not saved yet.
import { emit, follow, invoke, isDesktop } from '../shell/bridge'
import { errorText, type Note } from './note'
import { noteTime, readNote } from './note-fields'
import { mergeById, newNoteId } from './note-merge'
import { fetchNotes, storeNotes, watchNotes } from './notes-storage'

/** Milliseconds between the last change and the batched save. */
export const saveDelayMs = 400
/**
 * Longest wait from the first unsaved change to its save: typing without a pause would otherwise
 * put the save off for as long as it lasts, and lose all of it when the window goes meanwhile.
 */
export const saveMaxWaitMs = 1000

export interface NotesState {
  /** The held notes without purged ones, in held order, each read through the key readers. */
  readonly notes: readonly Note[]
  readonly loaded: boolean
  /** The text of the last failed load or save; cleared by a successful save only. */
  readonly error: string | null
}

type Listener = () => void

/** Text a view holds that is not a change yet (a tag being typed); committing makes it one. */
export type Draft = () => void

export class NotesModel {
  private held: Note[] = []
  private readonly pending = new Map<string, Note>()
  private saveTimer: ReturnType<typeof setTimeout> | undefined
  /** When the batch waiting for the timer must be sent at the latest; unset while none waits. */
  private saveDeadline: number | undefined
  /** Saves sent and not answered yet. */
  private readonly saving = new Set<Promise<void>>()
  private state: NotesState = { notes: [], loaded: false, error: null }
  private readonly listeners = new Set<Listener>()
  private readonly drafts = new Set<Draft>()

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

  /**
   * Registers a view's uncommitted text; every flush commits it first, so a collapse, a quit or a
   * restart saves it too. Returns the function that removes it.
   */
  addDraft = (draft: Draft): (() => void) => {
    this.drafts.add(draft)
    return () => {
      this.drafts.delete(draft)
    }
  }

  /**
   * Saves the pending changes now, the registered drafts committed first: a flush is asked for
   * when the page is left (collapse, focus loss, unload, quit, restart), and what is still being
   * typed goes too.
   */
  async flush(): Promise<void> {
    for (const draft of [...this.drafts]) draft()
    await this.saveBatch()
  }

  /**
   * Sends the pending changes in one batch. A failed save keeps its notes pending (a newer change
   * of a note replaces it), so the next batch, flush or quit sends them again; nothing retries by
   * itself. The timer after a change saves this way too, without taking a draft half-typed.
   */
  private async saveBatch(): Promise<void> {
    clearTimeout(this.saveTimer)
    this.saveTimer = undefined
    this.saveDeadline = undefined
    if (this.pending.size === 0) return
    const batch = [...this.pending.values()]
    this.pending.clear()
    const saved = storeNotes(batch).then(
      () => this.publish({ error: null }),
      (failure) => {
        for (const note of batch) if (!this.pending.has(note.id)) this.pending.set(note.id, note)
        this.publish({ error: errorText(failure) })
      },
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
    // Newer than the held version even when that came from a clock ahead of this one, or the
    // merge by updatedAt would keep the stored text while the save reports success.
    const updatedAt = Math.max(Date.now(), noteTime(current.updatedAt) + 1)
    this.apply({ ...current, ...patch, updatedAt })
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
    const now = Date.now()
    this.saveDeadline ??= now + saveMaxWaitMs
    clearTimeout(this.saveTimer)
    const delay = Math.max(0, Math.min(saveDelayMs, this.saveDeadline - now))
    this.saveTimer = setTimeout(() => void this.saveBatch(), delay)
  }

  private publish(change: Partial<Omit<NotesState, 'notes'>>): void {
    this.state = {
      ...this.state,
      ...change,
      notes: this.held.filter((note) => !note.purged).map(readNote),
    }
    for (const listener of [...this.listeners]) listener()
  }
}
