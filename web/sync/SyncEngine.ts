// The sync engine: pushes local changes to the service, pulls the service's changes into the local
// notes, forgets old tombstones and notes that vanished while the machine was away, and publishes a
// status for the views. It keeps no copy of the notes beyond the step at hand: every push, pull,
// prune and expiry check loads them afresh, a push only the notes changed since the last one when
// storage says which. Beside the pull cursor it keeps the version of each note that the service is
// known to hold, which decides what a push sends.
import type { Note, NotesChange } from '../core'
import { mapSyncError } from './auth-errors'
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
  /**
   * The purged notes, and maybe others (the prune picks out what it forgets): far less to load
   * than every note. Without it the prune loads every note.
   */
  fetchPurged?(): Promise<Note[]>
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

/** What a pull page means here: the rows to save, and the versions the service is seen to hold. */
interface PulledPage {
  /** Rows new here or newer than the local note, as notes; a tie keeps the local one. */
  newer: Note[]
  /** Every note id whose row holds the version now kept here, with that version. */
  matched: Array<[id: string, version: number]>
}

function readPage(rows: readonly unknown[], local: ReadonlyMap<string, Note>): PulledPage {
  const page: PulledPage = { newer: [], matched: [] }
  for (const row of rows) {
    const id = rowId(row)
    const held = id === null ? undefined : local.get(id)
    const note = rowToNote(row, held)
    if (!note) continue
    if (!held || note.updatedAt > Number(held.updatedAt)) {
      page.newer.push(note)
      page.matched.push([note.id, note.updatedAt])
    } else if (note.updatedAt === Number(held.updatedAt)) {
      page.matched.push([note.id, note.updatedAt])
    }
  }
  return page
}

/** The version of a note that its `updatedAt` names; null for a note with no usable time. */
function versionOf(note: Note): number | null {
  const time: unknown = note.updatedAt
  if (time === null || time === undefined || time === '') return null
  const version = Number(time)
  return Number.isFinite(version) ? version : null
}

/** A step of a sync found that the user changed since the sync began; it stored nothing. */
class SessionChanged extends Error {
  constructor() {
    super('the session changed during the sync')
  }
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
  /** Moves on at every change of user: each step of a sync belongs to the session it began in. */
  private session = 0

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

  /**
   * Wires the engine up once; everything it starts lasts as long as the page. Without a service
   * only the prune of old tombstones runs, so that purged notes do not pile up for ever.
   */
  async start(): Promise<void> {
    const { service, notes, connectivity } = this.options
    this.pruneLocal().catch(() => {})
    if (!service) return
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
    const session = this.session
    this.running = true
    this.set({ state: 'syncing' })
    try {
      await this.forgetExpired(session)
      do {
        this.again = false
        await this.push(session)
        await this.pull(session)
      } while (this.again)
      this.checkSession(session)
      const now = Date.now()
      this.options.storage.write(SYNC_KEYS.last, now)
      this.set({ state: 'idle', lastSync: now, error: null })
      await this.pruneLocal().catch(() => {})
    } catch (failure) {
      // A failure of a sync whose user has gone is no news for the user now signed in.
      if (!(failure instanceof SessionChanged) && session === this.session) {
        this.set({ state: 'error', error: mapSyncError(failure, errorText(failure)) })
      }
    } finally {
      this.running = false
    }
    if (session !== this.session) this.afterSessionChange()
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

  /**
   * Ends this device's session. Until the service confirms it nothing changes here: a sign-out
   * that fails (offline, say) leaves the user signed in with the realtime channel still open.
   */
  async signOut(): Promise<void> {
    await this.requireService().signOut()
    this.session++
    this.dropChannel()
    this.options.storage.remove(SYNC_KEYS.cursor, SYNC_KEYS.versions, SYNC_KEYS.user)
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

  /** Stops a step of a sync that began under another session, before it stores anything. */
  private checkSession(session: number): void {
    if (session !== this.session) throw new SessionChanged()
  }

  /**
   * A sync that stopped for a change of user: the new user's own sync was only marked while it
   * ran, so it starts now; with nobody signed in there is nothing left to sync.
   */
  private afterSessionChange(): void {
    if (this.current.user) void this.syncNow()
    else if (this.current.state === 'syncing') this.set({ state: 'idle' })
  }

  /** A session change; a token refresh of the same user changes nothing. */
  private onSession(session: AuthSession | null): void {
    const user = userOf(session)
    if ((user?.id ?? null) === (this.current.user?.id ?? null)) return
    this.session++
    this.set({ user, error: null })
    this.dropChannel()
    // Another user, or the same one after a sign-out, may start from an empty watermark.
    this.changedSincePush = null
    if (!user) return
    const { storage, service } = this.options
    if (storage.text(SYNC_KEYS.user) !== user.id) {
      storage.remove(SYNC_KEYS.cursor, SYNC_KEYS.versions)
      storage.write(SYNC_KEYS.user, user.id)
      storage.remove(SYNC_KEYS.last)
    }
    this.channel = service!.watchRows(user, () => this.schedulePush(REMOTE_CHANGE_DELAY_MS))
    void this.syncNow()
  }

  /**
   * Sends, in slices, every note whose version differs from the one the service is known to
   * hold, then records the versions sent. What goes out depends only on what changed on this
   * device since it last matched the service: the clocks of other devices, whose times pulled
   * notes carry, play no part.
   */
  private async push(session: number): Promise<void> {
    const { storage, notes, service } = this.options
    // Where storage reports every change, only the notes changed since the last push can differ
    // from the record; otherwise (and after a failure or a change of user) every note is checked.
    const changedIds = notes.reportsEveryChange === true ? this.changedSincePush : null
    this.changedSincePush = new Set()
    let loaded: Note[]
    try {
      loaded = changedIds === null ? await notes.fetchNotes() : changedIds.size === 0 ? [] : await notes.fetchNotes([...changedIds])
    } catch (failure) {
      this.changedSincePush = null
      throw failure
    }
    this.checkSession(session)
    const known = storage.versions()
    const changed = loaded.filter((note) => {
      const version = versionOf(note)
      return version !== null && known.get(note.id) !== version
    })
    if (changed.length === 0) return
    try {
      for (let at = 0; at < changed.length; at += PAGE_SIZE) {
        await service!.pushNotes(changed.slice(at, at + PAGE_SIZE).map(noteToRow))
        this.checkSession(session)
      }
    } catch (failure) {
      // What this push did not finish goes again with the next one.
      for (const note of changed) this.changedSincePush?.add(note.id)
      throw failure
    }
    // With the whole list at hand, entries of notes no longer kept here go with this write, so the
    // record never outgrows them.
    const held = changedIds === null ? new Map<string, number>() : known
    if (changedIds === null) {
      for (const note of loaded) {
        const version = known.get(note.id)
        if (version !== undefined) held.set(note.id, version)
      }
    }
    for (const note of changed) held.set(note.id, versionOf(note)!)
    storage.writeVersions(held)
  }

  /**
   * Pulls every row changed since the cursor. The local notes are loaded once per pull and the
   * notes kept are saved in batches that grow with the local list: a load or a save costs the
   * whole list, so loading and saving at every page of 500 would make a pull of n rows cost n².
   * Storage merges newer-wins, so an edit made here during the pull survives the save (its
   * version then differs from the one recorded, and the next push sends it). The cursor and the
   * recorded versions move only with what has been saved.
   */
  private async pull(session: number): Promise<void> {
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
    const known = storage.versions()
    let pending: Note[] = []
    let pendingCursor: string | null = null
    let pendingVersions: Array<[string, number]> = []
    // The record costs the whole list to write, so it is written with the saves of notes and at
    // the end, not at every page. A version it misses only makes the next push send that note.
    const save = async (last: boolean) => {
      const storing = pending.length > 0
      if (storing) await notes.storeNotes(pending)
      this.checkSession(session)
      pending = []
      if (pendingCursor !== null) storage.write(SYNC_KEYS.cursor, pendingCursor)
      pendingCursor = null
      if ((storing || last) && pendingVersions.length > 0) {
        for (const [id, version] of pendingVersions) known.set(id, version)
        storage.writeVersions(known)
        pendingVersions = []
      }
    }
    while (from) {
      const rows: unknown = await service!.pullPage(from)
      this.checkSession(session)
      if (!Array.isArray(rows)) throw new Error('the service answered a pull with something other than rows')
      if (rows.length > 0 && local === null) {
        local = await loadLocal(rows)
        this.checkSession(session)
      }
      if (local === null) break
      const page = readPage(rows, local)
      for (const note of page.newer) {
        pending.push(note)
        local.set(note.id, note)
      }
      for (const entry of page.matched) {
        if (known.get(entry[0]) !== entry[1]) pendingVersions.push(entry)
      }
      const lastTime = (rows.at(-1) as PulledRow | undefined)?.server_updated_at
      if (typeof lastTime === 'string') pendingCursor = lastTime
      if (pending.length === 0 || pending.length >= Math.max(PAGE_SIZE, local.size / 4)) await save(false)
      from = nextPullFrom(from, rows)
    }
    await save(true)
  }

  /**
   * After 30 days without a sync, forgets the notes that the service no longer has although it
   * once held them as they are here. A note never pushed, or changed here since, stays.
   */
  private async forgetExpired(session: number): Promise<void> {
    const { storage, service, notes } = this.options
    const lastSync = storage.positive(SYNC_KEYS.last)
    if (lastSync === null || Date.now() - lastSync < EXPIRY_MS) return
    const listed = new Set<string>()
    for (let offset = 0; ; offset += PAGE_SIZE) {
      const ids = await service!.listIds(offset)
      this.checkSession(session)
      for (const id of ids) listed.add(id)
      if (ids.length < PAGE_SIZE) break
    }
    const loaded = await notes.fetchNotes()
    this.checkSession(session)
    const known = storage.versions()
    const gone = loaded
      .filter((note) => !listed.has(note.id) && known.has(note.id) && known.get(note.id) === versionOf(note))
      .map((note) => note.id)
    await notes.dropNotes(gone)
  }

  /**
   * Forgets tombstones older than 30 days, at most once per 24 h per browser storage. With a
   * service, only those that the service is known to hold as purged: forgetting one before it
   * was pushed would bring the service's live copy back at the next pull.
   */
  private async pruneLocal(): Promise<void> {
    const { storage, notes, service } = this.options
    const now = Date.now()
    if (now - (storage.positive(SYNC_KEYS.pruned) ?? 0) < PRUNE_INTERVAL_MS) return
    const loaded = await (notes.fetchPurged ? notes.fetchPurged() : notes.fetchNotes())
    const known = service ? storage.versions() : null
    const expired = loaded
      .filter((note) => note.purged === true && Number(note.updatedAt) < now - EXPIRY_MS)
      .filter((note) => known === null || (known.has(note.id) && known.get(note.id) === versionOf(note)))
      .map((note) => note.id)
    await notes.dropNotes(expired)
    storage.write(SYNC_KEYS.pruned, now)
  }
}
