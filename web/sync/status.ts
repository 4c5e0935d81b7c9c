// The sync status that the engine publishes whole after every change and the views show.
export type SyncState = 'idle' | 'syncing' | 'offline' | 'error'

export interface SyncUser {
  id: string
  email: string | null
}

export interface SyncStatus {
  /** A service client exists in this build. */
  configured: boolean
  user: SyncUser | null
  state: SyncState
  /** Time of the last successful sync, ms since the Unix epoch. */
  lastSync: number | null
  /** Message of the last failed sync. */
  error: string | null
}

/** What a view shows until the engine's first status reaches it. */
export function defaultSyncStatus(configured: boolean): SyncStatus {
  return { configured, user: null, state: 'idle', lastSync: null, error: null }
}
