// What the administrator page asks of the sync service: the auth session, the Google sign-in and
// the one procedure `admin_stats`. The page's service client offers all of it.
import { readAdminStats, type AdminStats } from './admin-stats'

export interface AdminSession {
  access_token: string
  user: { id: string; email?: string | null }
}

export interface ServiceError {
  message: string
  code?: string
}

export interface AdminService {
  auth: {
    getSession(): Promise<{ data: { session: AdminSession | null } }>
    onAuthStateChange(handler: (event: string, session: AdminSession | null) => void): {
      data: { subscription: { unsubscribe(): void } }
    }
    signInWithOAuth(request: { provider: 'google'; options: { redirectTo: string } }): Promise<unknown>
    signOut(): Promise<unknown>
  }
  rpc(procedure: 'admin_stats'): PromiseLike<{ data: unknown; error: ServiceError | null }>
}

/** The mark of an account the service does not let see the statistics. */
export const FORBIDDEN = 'forbidden'

export type StatsAnswer = { stats: AdminStats } | { error: string }

export function isForbidden(error: ServiceError): boolean {
  return error.code === '42501' || String(error.message).includes(FORBIDDEN)
}

/** One call of `admin_stats`: the statistics, the forbidden mark, or the service's message. */
export async function loadAdminStats(service: AdminService): Promise<StatsAnswer> {
  try {
    const { data, error } = await service.rpc('admin_stats')
    if (error) return { error: isForbidden(error) ? FORBIDDEN : String(error.message) }
    return { stats: readAdminStats(data) }
  } catch (thrown) {
    return { error: thrown instanceof Error ? thrown.message : String(thrown) }
  }
}
