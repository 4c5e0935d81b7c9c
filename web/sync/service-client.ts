// The page's one client of the sync service, made at first use from the build settings and kept
// for the life of the page. Null when the build names no service: sync is then not configured.
import { createClient, type SupabaseClient } from '@supabase/supabase-js'
import { isDesktop } from '../shell/bridge'
import { buildSettings, syncConfigured } from './build-settings'

/** Browser-storage key of the auth session, shared by every window of the program. */
export const AUTH_STORAGE_KEY = 'wisplet.auth'

export interface ServiceClientOptions {
  url: string
  key: string
  /** Only a plain browser returns from a sign-in redirect; a desktop window never reads one. */
  readSessionFromAddress: boolean
}

/** A client set up the way every page of the program needs it. */
export function createServiceClient(options: ServiceClientOptions): SupabaseClient {
  return createClient(options.url, options.key, {
    auth: {
      flowType: 'pkce',
      storageKey: AUTH_STORAGE_KEY,
      persistSession: true,
      autoRefreshToken: true,
      detectSessionInUrl: options.readSessionFromAddress,
    },
  })
}

let made = false
let client: SupabaseClient | null = null

/** The page's service client, or null when the build has no endpoint or no publishable key. */
export function serviceClient(): SupabaseClient | null {
  if (!made) {
    made = true
    client = syncConfigured()
      ? createServiceClient({ url: buildSettings.syncUrl, key: buildSettings.syncKey, readSessionFromAddress: !isDesktop })
      : null
  }
  return client
}
