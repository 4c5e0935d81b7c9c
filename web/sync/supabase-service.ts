// The engine's view of the sync service, spoken through the official client.
import type { SupabaseClient } from '@supabase/supabase-js'
import type { NoteRow, PulledRow } from './row-mapping'
import { PAGE_SIZE, type AuthSession, type PullFrom, type SyncService } from './sync-service'
import type { SyncUser } from './status'

/** The answer's data; its error (the client returns errors rather than throwing them) is thrown. */
function dataOf<T>(answer: { data: unknown; error: unknown }): T | null {
  if (answer.error) throw answer.error
  return answer.data as T | null
}

/** Throws the answer's error, if any. */
function check(answer: { error: unknown }): void {
  if (answer.error) throw answer.error
}

export function supabaseSyncService(client: SupabaseClient): SyncService {
  const auth = client.auth
  return {
    async currentSession() {
      return dataOf<{ session: AuthSession | null }>(await auth.getSession())?.session ?? null
    },

    onSessionChange(callback) {
      // The client holds its auth lock while it notifies; a callback that used the client at once
      // (the sync it starts does) would wait for that lock forever, so it runs on a later turn.
      const { data } = auth.onAuthStateChange((_event, session) => {
        setTimeout(() => callback(session), 0)
      })
      return () => data.subscription.unsubscribe()
    },

    async signInWithPassword(email, password) {
      check(await auth.signInWithPassword({ email, password }))
    },

    async signUp(email, password, confirmationUrl) {
      const data = dataOf<{ session: unknown }>(
        await auth.signUp({ email, password, options: { emailRedirectTo: confirmationUrl || undefined } }),
      )
      return { signedIn: Boolean(data?.session) }
    },

    async googleAuthorizationUrl(redirectTo) {
      const data = dataOf<{ url: string | null }>(
        await auth.signInWithOAuth({ provider: 'google', options: { redirectTo, skipBrowserRedirect: true } }),
      )
      if (!data?.url) throw new Error('the service gave no Google sign-in address')
      return data.url
    },

    async redirectToGoogle(redirectTo) {
      check(await auth.signInWithOAuth({ provider: 'google', options: { redirectTo } }))
    },

    async exchangeCode(code) {
      check(await auth.exchangeCodeForSession(code))
    },

    async signOut() {
      // The client's default scope ends the user's sessions on every device; this is one device.
      check(await auth.signOut({ scope: 'local' }))
    },

    watchRows(user: SyncUser, onChange) {
      const channel = client
        .channel(`notes-${user.id}`)
        .on(
          'postgres_changes',
          { event: '*', schema: 'public', table: 'notes', filter: `user_id=eq.${user.id}` },
          () => onChange(),
        )
        .subscribe()
      return () => {
        void client.removeChannel(channel)
      }
    },

    async pushNotes(items: NoteRow[]) {
      check(await client.rpc('push_notes', { items }))
    },

    async pullPage(from: PullFrom) {
      let query = client.from('notes').select('*')
      if (from.kind === 'after-time') query = query.gt('server_updated_at', from.time)
      if (from.kind === 'same-time') query = query.eq('server_updated_at', from.time).gt('id', from.id)
      const rows = dataOf<PulledRow[]>(
        await query.order('server_updated_at', { ascending: true }).order('id', { ascending: true }).limit(PAGE_SIZE),
      )
      return rows ?? []
    },

    async listIds(offset: number) {
      const rows = dataOf<Array<{ id: unknown }>>(
        await client
          .from('notes')
          .select('id')
          .order('id', { ascending: true })
          .range(offset, offset + PAGE_SIZE - 1),
      )
      return (rows ?? []).map((row) => String(row.id))
    },
  }
}
