// The sync engine: pushes local changes to the service, pulls the service's changes into the local
// notes, forgets old tombstones and notes that vanished while the machine was away, and publishes a
// status for the views. It keeps no copy of the notes beyond the step at hand: every push, pull,
// prune and expiry check loads them afresh, a push only the notes changed since the last one when
// storage says which.
import type { Note, NotesChange } from '../core'
import { noteToRow, rowId, rowToNote, type PulledRow } from './row-mapping'
import { SYNC_KEYS, type SyncStorage } from './sync-storage'
import { PAGE_SIZE, type AuthSession, type PullFrom, type SyncService, type Unsubscribe } from './sync-service'
import { defaultSyncStatus, type SyncStatus, type SyncUser } from './status'

export const LOCAL_CHANGE_DELAY_MS = 1_500
export const REMOTE_CHANGE_DELAY_MS = 300
export const SYNC_PERIOD_MS = 60_000
export const CURSOR_OVERLAP_MS = 5_000
export const PRUNE_INTERVAL_MS = 86_400_000
export const EXPIRY_MS = 2_592_000_000

/** The four operations of the notes model that the engine stands on. */
export interface NotesPersistence {
  /** Every note; with `ids`, only those. */
  fetchNotes(ids?: readonly string[]): Promise<Note[]>
  storeNotes(notes: Note[]): Promise<void>
  dropNotes(ids: string[]): Promise<void>
  watchNotes(callback: (change: NotesChange) => void): () => void
  /**
   * Every write of the notes reaches `watchNotes`, most of them naming the notes they touched (the
   * shell's notes file); a push then loads only those. Otherwise every push loads every note.
   */
  reportsEveryChange?: boolean
}

/** The browser around the engine: its connectivity and the window's online/offline events. */
export interface Connectivity {
  isOnline(): boolean
  onOnline(callback: () => void): void
  onOffline(callback: () => void): void
}

export interface SyncEngineOptions {
  /** Null when the build has no service: sync is then not configured. */
  service: SyncService | null
  notes: NotesPersistence
  storage: SyncStorage
  connectivity: Connectivity
  /** The page that the sign-up confirmation link leads to. */
  confirmationUrl: string
  /** Google sign-in as this kind of page does it (loopback listener or page redirect). */
  googleSignIn: (service: SyncService) => Promise<void>
}

export type StatusListener = (status: SyncStatus) => void

/** The message of an error object that has one, else the error's text form. */
export function errorText(failure: unknown): string {
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    const message = (failure as { message: unknown }).message
    if (typeof message === 'string') return message
  }
  return String(failure)
}

function userOf(session: AuthSession | null): SyncUser | null {
  const user = session?.user
  if (!user || typeof user.id !== 'string') return null
  return { id: user.id, email: typeof user.email === 'string' ? user.email : null }
}

/** The rows that are new here or newer than the local note, as notes; a tie keeps the local one. */
export function newerNotes(rows: readonly unknown[], local: ReadonlyMap<string, Note>): Note[] {
  const kept: Note[] = []
  for (const row of rows) {
    const id = rowId(row)
    const held = id === null ? undefined : local.get(id)
    const note = rowToNote(row, held)
    if (note && (!held || note.updatedAt > Number(held.updatedAt))) kept.push(note)
  }
  return kept
}

/**
 * Where a pull from the stored cursor starts: 5 s before it, for rows committed late with an
 * earlier write time. A cursor that is no time at all cannot be trusted to skip anything.
 */
export function overlapStart(cursor: string): PullFrom {
  const ms = Date.parse(cursor)
  if (!Number.isFinite(ms)) return { kind: 'from-start' }
  return { kind: 'after-time', time: new Date(ms - CURSOR_OVERLAP_MS).toISOString() }
}

/**
 * The page after `rows`, or null when the pull is done. Each page starts strictly after the last
 * row read in (`server_updated_at`, `id`) order: a full page first drains the rows that share its
 * last write time (one `push_notes` call writes up to 500 rows at one time), then moves past it.
 * So every page makes progress, however many rows share a time.
 */
export function nextPullFrom(from: PullFrom, rows: readonly unknown[]): PullFrom | null {
  const full = rows.length >= PAGE_SIZE
  const last = rows.at(-1) as PulledRow | undefined
  if (from.kind === 'same-time') {
    if (!full) return { kind: 'after-time', time: from.time }
    if (typeof last?.id !== 'string') throw new Error('the service answered a pull page without ids')
    return { kind: 'same-time', time: from.time, id: last.id }
  }
  if (!full) return null
  if (typeof last?.server_updated_at !== 'string' || typeof last.id !== 'string') {
    throw new Error('the service answered a pull page without write times or ids')
  }
  return { kind: 'same-time', time: last.server_updated_at, id: last.id }
}

export class SyncEngine {
  private current: SyncStatus
  private readonly listeners = new Set<StatusListener>()
  private running = false
  /**
   * The notes changed in storage since the last push began, or null while that is not known (at
   * start, and after a change that did not say which notes it touched): the push loads them all.
   */
  private changedSincePush: Set<string> | null = null
  private again = false
  private pushTimer: ReturnType<typeof setTimeout> | undefined
  private channel: Unsubscribe | undefined

  constructor(private readonly options: SyncEngineOptions) {
    this.current = {
      ...defaultSyncStatus(options.service !== null),
      lastSync: options.storage.positive(SYNC_KEYS.last),
    }
  }

  get status(): SyncStatus {
    return this.current
  }

  subscribe(listener: StatusListener): () => void {
    this.listeners.add(listener)
    listener(this.current)
    return () => {
      this.listeners.delete(listener)
    }
  }

  set(patch: Partial<SyncStatus>): void {
    this.current = { ...this.current, ...patch }
    for (const listener of [...this.listeners]) listener(this.current)
  }

  /** Wires the engine up once; everything it starts lasts as long as the page. */
  async start(): Promise<void> {
    const { service, notes, connectivity } = this.options
    if (!service) return
    this.pruneLocal().catch(() => {})
    this.onSession(await service.currentSession().catch(() => null))
    service.onSessionChange((session) => this.onSession(session))
    notes.watchNotes((change) => {
      this.noteChanged(change)
      this.schedulePush(LOCAL_CHANGE_DELAY_MS)
    })
    setInterval(() => void this.syncNow(), SYNC_PERIOD_MS)
    connectivity.onOnline(() => void this.syncNow())
    connectivity.onOffline(() => this.set({ state: 'offline' }))
  }

  private noteChanged(change: NotesChange): void {
    if (change.all) this.changedSincePush = null
    else for (const id of change.ids) this.changedSincePush?.add(id)
  }

  /** Restarts the one debounce timer: the last trigger decides when the sync runs. */
  schedulePush(delayMs = LOCAL_CHANGE_DELAY_MS): void {
    clearTimeout(this.pushTimer)
    this.pushTimer = setTimeout(() => void this.syncNow(), delayMs)
  }

  /** One sync; a request while one runs only asks that sync for one more pass. Never fails. */
  async syncNow(): Promise<void> {
    if (!this.current.user || !this.options.service) return
    if (this.running) {
      this.again = true
      return
    }
    if (!this.options.connectivity.isOnline()) {
      this.set({ state: 'offline' })
      return
    }
    this.running = true
    this.set({ state: 'syncing' })
    try {
      await this.forgetExpired()
      do {
        this.again = false
        await this.push()
        await this.pull()
      } while (this.again)
      const now = Date.now()
      this.options.storage.write(SYNC_KEYS.last, now)
      this.set({ state: 'idle', lastSync: now, error: null })
      await this.pruneLocal().catch(() => {})
    } catch (failure) {
      this.set({ state: 'error', error: errorText(failure) })
    } finally {
      this.running = false
    }
  }

  async signIn(email: string, password: string): Promise<void> {
    await this.requireService().signInWithPassword(email, password)
  }

  /** True when a confirmation mail went out; false when the user is signed in at once. */
  async signUp(email: string, password: string): Promise<boolean> {
    const { signedIn } = await this.requireService().signUp(email, password, this.options.confirmationUrl)
    return !signedIn
  }

  async signInWithGoogle(): Promise<void> {
    await this.options.googleSignIn(this.requireService())
  }

  async signOut(): Promise<void> {
    const service = this.requireService()
    this.dropChannel()
    await service.signOut()
    this.options.storage.remove(SYNC_KEYS.cursor, SYNC_KEYS.pushed, SYNC_KEYS.user)
    this.set({ user: null, state: 'idle', error: null })
  }

  private requireService(): SyncService {
    const { service } = this.options
    if (!service) throw new Error('sync is not configured in this build')
    return service
  }

  private dropChannel(): void {
    this.channel?.()
    this.channel = undefined
  }

  /** A session change; a token refresh of the same user changes nothing. */
  private onSession(session: AuthSession | null): void {
    const user = userOf(session)
    if ((user?.id ?? null) === (this.current.user?.id ?? null)) return
    this.set({ user, error: null })
    this.dropChannel()
    // Another user, or the same one after a sign-out, may start from an empty watermark.
    this.changedSincePush = null
    if (!user) return
    const { storage, service } = this.options
    if (storage.text(SYNC_KEYS.user) !== user.id) {
      storage.remove(SYNC_KEYS.cursor, SYNC_KEYS.pushed)
      storage.write(SYNC_KEYS.user, user.id)
      storage.remove(SYNC_KEYS.last)
    }
    this.channel = service!.watchRows(user, () => this.schedulePush(REMOTE_CHANGE_DELAY_MS))
    void this.syncNow()
  }

  /** Sends every note changed since the watermark, in slices, then moves the watermark. */
  private async push(): Promise<void> {
    const { storage, notes, service } = this.options
    const watermark = storage.positive(SYNC_KEYS.pushed) ?? 0
    const known = notes.reportsEveryChange === true ? this.changedSincePush : null
    this.changedSincePush = new Set()
    let candidates: Note[]
    try {
      candidates = known === null ? await notes.fetchNotes() : known.size === 0 ? [] : await notes.fetchNotes([...known])
    } catch (failure) {
      this.changedSincePush = null
      throw failure
    }
    const changed = candidates.filter((note) => Number(note.updatedAt) > watermark)
    if (changed.length === 0) return
    try {
      for (let at = 0; at < changed.length; at += PAGE_SIZE) {
        await service!.pushNotes(changed.slice(at, at + PAGE_SIZE).map(noteToRow))
      }
    } catch (failure) {
      // What this push did not finish goes again with the next one.
      for (const note of changed) this.changedSincePush?.add(note.id)
      throw failure
    }
    const newest = Math.max(...changed.map((note) => Number(note.updatedAt)))
    storage.write(SYNC_KEYS.pushed, newest)
  }

  /**
   * Pulls every row changed since the cursor. The local notes are loaded once per pull and the
   * notes kept are saved in batches that grow with the local list: a load or a save costs the
   * whole list, so loading and saving at every page of 500 would make a pull of n rows cost n².
   * Storage merges newer-wins, so an edit made here during the pull survives the save. The
   * cursor moves only with what has been saved.
   */
  private async pull(): Promise<void> {
    const { storage, service, notes } = this.options
    const stored = storage.text(SYNC_KEYS.cursor)
    let from: PullFrom | null = stored ? overlapStart(stored) : { kind: 'from-start' }
    // Loaded with the first rows: a pull that brings nothing costs no load of the notes, and one
    // of a single page (the usual one after a save: its own rows come back) loads only its rows'
    // notes where storage can load some notes alone.
    let local: Map<string, Note> | null = null
    const loadLocal = async (rows: unknown[]) => {
      const onePage = rows.length < PAGE_SIZE && notes.reportsEveryChange === true
      const ids = onePage ? rows.map(rowId).filter((id): id is string => id !== null) : undefined
      return new Map((await notes.fetchNotes(ids)).map((note) => [note.id, note]))
    }
    let pending: Note[] = []
    let pendingCursor: string | null = null
    const save = async () => {
      if (pending.length > 0) await notes.storeNotes(pending)
      pending = []
      if (pendingCursor !== null) storage.write(SYNC_KEYS.cursor, pendingCursor)
      pendingCursor = null
    }
    while (from) {
      const rows: unknown = await service!.pullPage(from)
      if (!Array.isArray(rows)) throw new Error('the service answered a pull with something other than rows')
      if (rows.length > 0) local ??= await loadLocal(rows)
      if (local === null) break
      for (const note of newerNotes(rows, local)) {
        pending.push(note)
        local.set(note.id, note)
      }
      const lastTime = (rows.at(-1) as PulledRow | undefined)?.server_updated_at
      if (typeof lastTime === 'string') pendingCursor = lastTime
      if (pending.length === 0 || pending.length >= Math.max(PAGE_SIZE, local.size / 4)) await save()
      from = nextPullFrom(from, rows)
    }
    await save()
  }

  /** After 30 days without a sync, forgets the notes the service no longer has and nobody changed since. */
  private async forgetExpired(): Promise<void> {
    const { storage, service, notes } = this.options
    const lastSync = storage.positive(SYNC_KEYS.last)
    if (lastSync === null || Date.now() - lastSync < EXPIRY_MS) return
    const listed = new Set<string>()
    for (let offset = 0; ; offset += PAGE_SIZE) {
      const ids = await service!.listIds(offset)
      for (const id of ids) listed.add(id)
      if (ids.length < PAGE_SIZE) break
    }
    const gone = (await notes.fetchNotes())
      .filter((note) => !listed.has(note.id) && Number(note.updatedAt) <= lastSync)
      .map((note) => note.id)
    await notes.dropNotes(gone)
  }

  /** Forgets tombstones older than 30 days, at most once per 24 h per browser storage. */
  private async pruneLocal(): Promise<void> {
    const { storage, notes } = this.options
    const now = Date.now()
    if (now - (storage.positive(SYNC_KEYS.pruned) ?? 0) < PRUNE_INTERVAL_MS) return
    const expired = (await notes.fetchNotes())
      .filter((note) => note.purged === true && Number(note.updatedAt) < now - EXPIRY_MS)
      .map((note) => note.id)
    await notes.dropNotes(expired)
    storage.write(SYNC_KEYS.pruned, now)
  }
}
