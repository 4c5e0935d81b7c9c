// The engine of this page, assembled from the page's own parts.
import { dropNotes, fetchNotes, fetchPurgedNotes, storeNotes, watchNotes } from '../core'
import { isDesktop } from '../shell/bridge'
import { buildSettings } from './build-settings'
import { browserGoogleSignIn, desktopGoogleSignIn } from './google-sign-in'
import { serviceClient } from './service-client'
import { supabaseSyncService } from './supabase-service'
import { browserSyncStorage } from './sync-storage'
import { SyncEngine, type Connectivity } from './SyncEngine'

const browserConnectivity: Connectivity = {
  isOnline: () => navigator.onLine !== false,
  onOnline: (callback) => window.addEventListener('online', callback),
  onOffline: (callback) => window.addEventListener('offline', callback),
}

export function createPageEngine(): SyncEngine {
  const client = serviceClient()
  return new SyncEngine({
    service: client ? supabaseSyncService(client) : null,
    notes: { fetchNotes, fetchPurged: fetchPurgedNotes, storeNotes, dropNotes, watchNotes, reportsEveryChange: isDesktop },
    storage: browserSyncStorage,
    connectivity: browserConnectivity,
    confirmationUrl: buildSettings.appUrl,
    googleSignIn: isDesktop ? (service) => desktopGoogleSignIn(service) : (service) => browserGoogleSignIn(service),
  })
}
