// What the engine asks of the sync service, in the engine's own terms. The real one speaks to the
// hosted service through the official client (supabase-service.ts); unit tests use a recording fake.
import type { NoteRow, PulledRow } from './row-mapping'
import type { SyncUser } from './status'

/** Rows per pull page, ids per listing page, notes per `push_notes` call. */
export const PAGE_SIZE = 500

/**
 * Where a pull page starts, in the order (`server_updated_at`, `id`):
 * - `from-start`: every row;
 * - `after-time`: rows whose `server_updated_at` is greater than `time` (ISO 8601 text);
 * - `same-time`: rows whose `server_updated_at` equals `time` and whose `id` is greater than `id`.
 */
export type PullFrom =
  | { kind: 'from-start' }
  | { kind: 'after-time'; time: string }
  | { kind: 'same-time'; time: string; id: string }

export interface AuthSession {
  user: { id: string; email?: string | null } | null
}

export interface Unsubscribe {
  (): void
}

export interface SyncService {
  /** The stored session, or null. */
  currentSession(): Promise<AuthSession | null>
  /** Every later session change; the callback never runs inside the client's own auth lock. */
  onSessionChange(callback: (session: AuthSession | null) => void): Unsubscribe
  signInWithPassword(email: string, password: string): Promise<void>
  /** Answers whether the sign-up signed the user in at once (a session exists). */
  signUp(email: string, password: string, confirmationUrl: string): Promise<{ signedIn: boolean }>
  /** The provider's authorization address for the code flow, without leaving the page. */
  googleAuthorizationUrl(redirectTo: string): Promise<string>
  /** Leaves the page for the provider; returns only when that could not start. */
  redirectToGoogle(redirectTo: string): Promise<void>
  exchangeCode(code: string): Promise<void>
  /** Ends the session of this device only; the user stays signed in elsewhere. */
  signOut(): Promise<void>
  /** Calls back on every change of the user's rows; returns the function that ends it. */
  watchRows(user: SyncUser, onChange: () => void): Unsubscribe
  pushNotes(items: NoteRow[]): Promise<void>
  /** At most PAGE_SIZE rows, ordered by (`server_updated_at`, `id`). */
  pullPage(from: PullFrom): Promise<PulledRow[]>
  /** At most PAGE_SIZE ids, ordered by id, starting at `offset`. */
  listIds(offset: number): Promise<string[]>
}
