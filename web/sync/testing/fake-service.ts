// A recording stand-in for the sync service, for unit tables: one user's rows in memory with the
// service's write rule (an item replaces a row only when its `updated_at` is greater) and its
// write times (one `push_notes` call writes all its rows at one time, as one transaction does).
import type { NoteRow, PulledRow } from '../row-mapping'
import { PAGE_SIZE, type AuthSession, type PullFrom, type SyncService } from '../sync-service'
import type { SyncUser } from '../status'

export type FakeCall =
  | { op: 'pushNotes'; items: NoteRow[] }
  | { op: 'pullPage'; from: PullFrom }
  | { op: 'listIds'; offset: number }
  | { op: 'signInWithPassword'; email: string; password: string }
  | { op: 'signUp'; email: string; password: string; confirmationUrl: string }
  | { op: 'googleAuthorizationUrl'; redirectTo: string }
  | { op: 'redirectToGoogle'; redirectTo: string }
  | { op: 'exchangeCode'; code: string }
  | { op: 'signOut' }
  | { op: 'watchRows'; userId: string }
  | { op: 'unwatchRows'; userId: string }

type Op = FakeCall['op']

interface StoredRow extends NoteRow {
  /** Microseconds since the epoch, as PostgreSQL keeps a timestamp. */
  writtenAt: number
}

/** A timestamp as PostgREST sends one: microseconds and "+00:00". */
export function serviceTime(micros: number): string {
  const ms = Math.floor(micros / 1000)
  const base = new Date(ms).toISOString().slice(0, 19)
  const fraction = String(micros % 1_000_000).padStart(6, '0')
  return `${base}.${fraction}+00:00`
}

function microsOf(text: string): number {
  const match = /^(.*T\d\d:\d\d:\d\d)(?:\.(\d+))?(Z|[+-]\d\d:\d\d)$/.exec(text)
  if (!match) throw new Error(`not a time: ${text}`)
  const seconds = Date.parse(`${match[1]}${match[3] === 'Z' ? 'Z' : match[3]}`)
  const fraction = (match[2] ?? '').padEnd(6, '0').slice(0, 6)
  return seconds * 1000 + Number(fraction)
}

export class FakeService implements SyncService {
  readonly calls: FakeCall[] = []
  readonly rows = new Map<string, StoredRow>()
  session: AuthSession | null = null
  /** The write time of the next write, in µs; each `push_notes` call moves it on by 1 ms. */
  clock = Date.UTC(2026, 0, 1) * 1000
  /** Rows the pull answers as they are, in place of the stored ones (bad input). */
  pullAnswer: ((from: PullFrom) => unknown) | null = null
  private readonly sessionListeners = new Set<(session: AuthSession | null) => void>()
  private readonly rowWatchers = new Set<() => void>()
  private readonly failures = new Map<Op, Array<{ onCall: number; error: unknown }>>()
  /** Calls made of each op, never cleared. */
  private readonly made = new Map<Op, number>()

  /** Makes the `onCall`-th call (1-based, counted from now) of `op` fail with `error`. */
  failOn(op: Op, onCall: number, error: unknown = { message: `${op} failed` }): this {
    const list = this.failures.get(op) ?? []
    list.push({ onCall: (this.made.get(op) ?? 0) + onCall, error })
    this.failures.set(op, list)
    return this
  }

  count(op: Op): number {
    return this.calls.filter((call) => call.op === op).length
  }

  callsOf<K extends Op>(op: K): Array<Extract<FakeCall, { op: K }>> {
    return this.calls.filter((call): call is Extract<FakeCall, { op: K }> => call.op === op)
  }

  clearCalls(): void {
    this.calls.length = 0
  }

  /** Rows written by another device in one call, all at one write time. */
  writeRows(rows: NoteRow[]): void {
    const at = this.tick()
    for (const row of rows) this.rows.set(row.id, { ...row, writtenAt: at })
    this.notifyRows()
  }

  /** A session change as the client reports it. */
  changeSession(session: AuthSession | null): void {
    this.session = session
    for (const listener of [...this.sessionListeners]) listener(session)
  }

  /** A realtime change of the user's rows. */
  notifyRows(): void {
    for (const watcher of [...this.rowWatchers]) watcher()
  }

  get watching(): number {
    return this.rowWatchers.size
  }

  private tick(): number {
    const at = this.clock
    this.clock += 1000
    return at
  }

  private record(call: FakeCall): void {
    this.calls.push(call)
    const made = (this.made.get(call.op) ?? 0) + 1
    this.made.set(call.op, made)
    const due = this.failures.get(call.op)?.find((failure) => failure.onCall === made)
    if (due) throw due.error
  }

  async currentSession() {
    return this.session
  }

  onSessionChange(callback: (session: AuthSession | null) => void) {
    this.sessionListeners.add(callback)
    return () => {
      this.sessionListeners.delete(callback)
    }
  }

  async signInWithPassword(email: string, password: string) {
    this.record({ op: 'signInWithPassword', email, password })
    this.changeSession({ user: { id: `user-${email}`, email } })
  }

  async signUp(email: string, password: string, confirmationUrl: string) {
    this.record({ op: 'signUp', email, password, confirmationUrl })
    return { signedIn: false }
  }

  async googleAuthorizationUrl(redirectTo: string) {
    this.record({ op: 'googleAuthorizationUrl', redirectTo })
    return `https://provider.test/authorize?redirect_to=${encodeURIComponent(redirectTo)}`
  }

  async redirectToGoogle(redirectTo: string) {
    this.record({ op: 'redirectToGoogle', redirectTo })
  }

  async exchangeCode(code: string) {
    this.record({ op: 'exchangeCode', code })
    this.changeSession({ user: { id: 'google-user', email: 'g@example.com' } })
  }

  async signOut() {
    this.record({ op: 'signOut' })
    this.changeSession(null)
  }

  watchRows(user: SyncUser, onChange: () => void) {
    this.record({ op: 'watchRows', userId: user.id })
    const watcher = () => onChange()
    this.rowWatchers.add(watcher)
    return () => {
      this.calls.push({ op: 'unwatchRows', userId: user.id })
      this.rowWatchers.delete(watcher)
    }
  }

  async pushNotes(items: NoteRow[]) {
    this.record({ op: 'pushNotes', items })
    const at = this.tick()
    for (const item of items) {
      const stored = this.rows.get(item.id)
      if (stored && !(item.updated_at > stored.updated_at)) continue
      this.rows.set(item.id, { ...item, writtenAt: at })
    }
    this.notifyRows()
  }

  async pullPage(from: PullFrom) {
    this.record({ op: 'pullPage', from })
    if (this.pullAnswer) return this.pullAnswer(from) as PulledRow[]
    const after = (row: StoredRow) => {
      if (from.kind === 'from-start') return true
      const time = microsOf(from.time)
      if (from.kind === 'after-time') return row.writtenAt > time
      return row.writtenAt === time && row.id > from.id
    }
    return [...this.rows.values()]
      .filter(after)
      .sort((a, b) => a.writtenAt - b.writtenAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))
      .slice(0, PAGE_SIZE)
      .map(({ writtenAt, ...row }) => ({ ...row, user_id: 'u', server_updated_at: serviceTime(writtenAt) }))
  }

  async listIds(offset: number) {
    this.record({ op: 'listIds', offset })
    return [...this.rows.keys()].sort().slice(offset, offset + PAGE_SIZE)
  }
}
