// The settings of the build that name the service and the public addresses. All are empty in a
// plain build, which is then "not configured": no service client exists and the engine starts
// nothing; a link to an address the build does not name is not shown.
export interface SyncBuildSettings {
  /** The service endpoint. */
  syncUrl: string
  /** The service's publishable key. */
  syncKey: string
  /** The hosted web app's "/app/" page, target of the sign-up confirmation link. */
  appUrl: string
  /** The public web site that holds the "/privacy" and "/terms" pages. */
  siteUrl: string
  /** Where the desktop program is offered for download. */
  downloadUrl: string
}

export const buildSettings: SyncBuildSettings = {
  syncUrl: import.meta.env.VITE_WISPLET_SYNC_URL ?? '',
  syncKey: import.meta.env.VITE_WISPLET_SYNC_KEY ?? '',
  appUrl: import.meta.env.VITE_WISPLET_APP_URL ?? '',
  siteUrl: import.meta.env.VITE_WISPLET_SITE_URL ?? '',
  downloadUrl: import.meta.env.VITE_WISPLET_DOWNLOAD_URL ?? '',
}

/**
 * True when this build has a sync service. Asks the build settings only: on the desktop only the
 * sync window may hold a client, since clients in several windows would each refresh the one
 * shared session.
 */
export function syncConfigured(): boolean {
  return buildSettings.syncUrl !== '' && buildSettings.syncKey !== ''
}
