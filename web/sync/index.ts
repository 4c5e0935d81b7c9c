// The sync of the page: service client, engine, sign-in, the bridge between windows, account view.
export { serviceClient, AUTH_STORAGE_KEY } from './service-client'
export { AccountView } from './AccountView'
export { callSync, initialSyncStatus, runSyncWindow, startPageSync, watchSyncStatus, type SyncCommand } from './sync-bridge'
export { defaultSyncStatus, type SyncState, type SyncStatus, type SyncUser } from './status'
export { mapAuthError } from './auth-errors'
