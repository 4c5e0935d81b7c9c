// One window's copy of the notes: all of them, or in a note window only its own note (and the
// rest while a view asks for them). Changes apply to the copy at once and reach storage in one
// batch shortly after the last of them; every reload merges into the copy by id and updatedAt,
// so a reload never loses a note this page holds or a change it has not saved yet. A change of
// the stored notes reloads only the notes it touched.
import { emit, follow, invoke, isDesktop } from '../shell/bridge'
import { errorText, type Note } from './note'
import { noteTime, readNote } from './note-fields'
import { mergeById, newNoteId } from './note-merge'
import {
  changeTouches,
  EVERY_NOTE,
  fetchListHead,
  fetchNotes,
  storeNotes,
  watchNotes,
  type NotesChange,
} from './notes-storage'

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
  /**
   * Whether the model holds every note it follows: false until the first load, and in a model
   * with a list head (`listHead`) from the head's arrival until the whole list's.
   */
  readonly complete: boolean
  /** The text of the last failed load or save; cleared by a successful save only. */
  readonly error: string | null
}

type Listener = () => void

export interface NotesModelOptions {
  /**
   * The one note the page shows: only it is held and followed, until `holdList` asks for all.
   * Without it the model holds every note.
   */
  only?: string
  /**
   * The rows a list view draws first: the model loads the list head of that length first
   * (`fetchListHead`), and the whole list once the view has drawn it. Without it the first load
   * is the whole list.
   */
  listHead?: number
}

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
  private state: NotesState = { notes: [], loaded: false, complete: false, error: null }
  private readonly listeners = new Set<Listener>()
  private readonly drafts = new Set<Draft>()
  private readonly only: string | undefined
  /** Views that need the whole list now (`holdList`). */
  private listHolds = 0
  private readonly listHead: number | undefined
  /** Whether the whole list is still to come after the list head. */
  private awaitingWhole: boolean
  /** Whether the list head is held (and the whole list is merged under it when it comes). */
  private headHeld = false

  constructor(options: NotesModelOptions = {}) {
    this.only = options.only
    // A plain browser reads every note at once: no head there.
    this.listHead = options.only === undefined && isDesktop ? options.listHead : undefined
    this.awaitingWhole = this.listHead !== undefined
  }

  /** Whether the model holds and follows every note just now. */
  private get followsList(): boolean {
    return this.only === undefined || this.listHolds > 0
  }

  get notes(): readonly Note[] {
    return this.state.notes
  }

  get loaded(): boolean {
    return this.state.loaded
  }

  get complete(): boolean {
    return this.state.complete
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
    const stop = this.follow()
    this.load()
    return stop
  }

  /** `start` in two steps: following the changes (and saving as above), then the first load. */
  follow(): () => void {
    const stopWatching = watchNotes((change) => void this.reload(change))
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
    return () => {
      stopWatching()
      window.removeEventListener('blur', onLeave)
      window.removeEventListener('beforeunload', onLeave)
      stopFlushEvent()
    }
  }

  load(): void {
    void (this.listHead !== undefined ? this.loadHeadFirst(this.listHead) : this.reload())
  }

  /**
   * Fetches the stored notes that `change` touched (by default every note) and merges them into
   * the held copy; notes it removed from storage leave the copy unless they have unsaved changes.
   * A model of one note fetches that note only, and only when the change touched it.
   */
  async reload(change: NotesChange = EVERY_NOTE): Promise<void> {
    let ids: readonly string[] | undefined
    if (!this.followsList) {
      if (this.state.loaded && !changeTouches(change, this.only!)) return
      ids = [this.only!]
    } else if (!change.all) {
      ids = change.ids
    }
    if (!change.all) this.dropRemoved(change.removed)
    let error = this.state.error
    try {
      if (ids === undefined || ids.length > 0) {
        const fetched = await fetchNotes(ids)
        this.held = this.takesWhole(ids) ? mergeById(fetched, this.held) : mergeById(this.held, fetched)
        if (ids === undefined) this.awaitingWhole = false
      }
    } catch (failure) {
      error = errorText(failure)
      // Without a head shown, a failed first load ends the loading as it always did.
      if (ids === undefined && !this.headHeld) this.awaitingWhole = false
    }
    this.publish({ loaded: true, error })
  }

  /**
   * Whether a load completes a list head: the whole list then comes first, so the held notes
   * take its (the stored) order, the head's notes and changes merged in by id as ever.
   */
  private takesWhole(ids: readonly string[] | undefined): boolean {
    return ids === undefined && this.awaitingWhole && this.headHeld
  }

  /**
   * The list head first, so the view draws its first rows while the rest is on its way; the
   * whole list once that frame is drawn. A head that fails or comes after the whole list is
   * passed over: the whole list's load reports what failed.
   */
  private async loadHeadFirst(count: number): Promise<void> {
    try {
      const head = await fetchListHead(count)
      if (head && this.awaitingWhole) {
        this.held = mergeById(this.held, head.notes)
        if (head.whole) this.awaitingWhole = false
        else this.headHeld = true
        this.publish({ loaded: true })
        if (this.awaitingWhole) await afterNextFrame()
      }
    } catch {
      // Reported by the whole list's load, which follows.
    }
    if (this.awaitingWhole) await this.reload()
  }

  private dropRemoved(removed: readonly string[]): void {
    if (removed.length === 0) return
    const gone = new Set(removed.filter((id) => !this.pending.has(id)))
    this.held = this.held.filter((note) => !gone.has(note.id))
  }

  /**
   * Holds and follows every note while a view needs the list (tag suggestions, a list of the
   * other notes); returns the release. A model of one note lets the others go again once no view
   * holds the list.
   */
  holdList(): () => void {
    this.listHolds += 1
    if (this.listHolds === 1 && this.only !== undefined) void this.reload()
    let released = false
    return () => {
      if (released) return
      released = true
      this.listHolds -= 1
      if (this.followsList) return
      this.held = this.held.filter((note) => note.id === this.only || this.pending.has(note.id))
      this.publish({})
    }
  }

  /** Every note but purged ones, also in a model of one note (which then asks storage once). */
  async listNotes(): Promise<readonly Note[]> {
    if (this.followsList) return this.notes
    const stored = await fetchNotes()
    return mergeById(this.held, stored).filter((note) => !note.purged).map(readNote)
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

  private publish(change: Partial<Omit<NotesState, 'notes' | 'complete'>>): void {
    const loaded = change.loaded ?? this.state.loaded
    this.state = {
      ...this.state,
      ...change,
      complete: loaded && !this.awaitingWhole,
      notes: this.held.filter((note) => !note.purged).map(readNote),
    }
    for (const listener of [...this.listeners]) listener()
  }
}

/** How long the whole list waits for the head's frame at most. */
const FRAME_WAIT_LIMIT_MS = 250

/** Once the frame after this moment is drawn; a page that draws no frames (hidden) waits less. */
function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const fallback = setTimeout(resolve, FRAME_WAIT_LIMIT_MS)
    if (typeof requestAnimationFrame !== 'function') return
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(fallback)
        resolve()
      }, 0),
    )
  })
}
