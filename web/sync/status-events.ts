// The sync status between the desktop program's windows: the hidden "sync" window publishes it
// with an event and every other window follows it. Kept apart from the engine and its service
// client, so a view that only shows the status (the library's badge) does not load them.
import { emit, isDesktop, listen } from '../shell/bridge'
import { syncConfigured } from './build-settings'
import { defaultSyncStatus, type SyncStatus } from './status'

export const SYNC_STATUS_EVENT = 'sync-status'
export const SYNC_STATUS_REQUEST_EVENT = 'sync-status-request'

/** The status a view shows until the first one arrives. */
export function initialSyncStatus(): SyncStatus {
  return defaultSyncStatus(syncConfigured())
}

/**
 * Follows the sync window's status from another window: the default status at once, so a view
 * need not know it, then the engine's. Returns the function that stops following.
 */
export function followSyncWindowStatus(callback: (status: SyncStatus) => void): () => void {
  callback(initialSyncStatus())
  if (!isDesktop) return () => {}
  let stopped = false
  let stop: (() => void) | undefined
  listen<SyncStatus>(SYNC_STATUS_EVENT, callback)
    .then((unlisten) => {
      if (stopped) return unlisten()
      stop = unlisten
      return emit(SYNC_STATUS_REQUEST_EVENT)
    })
    .catch((failure) => console.error('cannot follow the sync status', failure))
  return () => {
    stopped = true
    stop?.()
  }
}
