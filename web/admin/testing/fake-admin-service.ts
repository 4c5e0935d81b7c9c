// A scripted stand-in for the service, for the page's unit tables and its browser harness: the
// session, the answers of `admin_stats` and every call the page made.
import type { AdminService, AdminSession, ServiceError } from '../admin-service'

export type StatsReply = { data: unknown; error: ServiceError | null }

export interface FakeAdminService extends AdminService {
  calls: string[]
  /** The next answers of `admin_stats`, in order; once used up, the last one repeats. */
  replies: StatsReply[]
  /** Signs in, refreshes or signs out as the service would announce it. */
  changeSession(session: AdminSession | null): void
  /** Makes the next call wait for its answer until `release` is called. */
  hold(): { release(): void }
}

export function adminSession(email: string | null = 'admin@example.com', token = 'token-1'): AdminSession {
  return { access_token: token, user: { id: 'user-admin', email } }
}

export function fakeAdminService(initial: AdminSession | null, replies: StatsReply[] = []): FakeAdminService {
  let session = initial
  const handlers = new Set<(event: string, session: AdminSession | null) => void>()
  let gate: Promise<void> | null = null
  const service: FakeAdminService = {
    calls: [],
    replies,
    auth: {
      async getSession() {
        service.calls.push('getSession')
        return { data: { session } }
      },
      onAuthStateChange(handler) {
        handlers.add(handler)
        return { data: { subscription: { unsubscribe: () => handlers.delete(handler) } } }
      },
      async signInWithOAuth(request) {
        service.calls.push(`signInWithOAuth ${request.provider} ${request.options.redirectTo}`)
        return { data: {}, error: null }
      },
      async signOut() {
        service.calls.push('signOut')
        service.changeSession(null)
        return { error: null }
      },
    },
    async rpc(procedure) {
      service.calls.push(`rpc ${procedure}`)
      const reply = service.replies.length > 1 ? service.replies.shift()! : service.replies[0]
      const wait = gate
      gate = null
      if (wait) await wait
      return reply ?? { data: null, error: { message: 'no reply scripted' } }
    },
    changeSession(next) {
      session = next
      for (const handler of [...handlers]) handler(next ? 'SIGNED_IN' : 'SIGNED_OUT', next)
    },
    hold() {
      let release = () => {}
      gate = new Promise((done) => (release = done))
      return { release: () => release() }
    },
  }
  return service
}
