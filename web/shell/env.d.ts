/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The hosted app's default host name, whose visitors go to the public host; may be empty. */
  readonly VITE_WISPLET_HOST?: string
  /** The public host name of the hosted app; may be empty. */
  readonly VITE_WISPLET_PUBLIC_HOST?: string
  /** The sync service's endpoint; empty in a build without sync. */
  readonly VITE_WISPLET_SYNC_URL?: string
  /** The sync service's publishable key; empty in a build without sync. */
  readonly VITE_WISPLET_SYNC_KEY?: string
  /** The hosted web app's "/app/" page, where the sign-up confirmation link leads. */
  readonly VITE_WISPLET_APP_URL?: string
  /** The public web site that holds the "/privacy" and "/terms" pages. */
  readonly VITE_WISPLET_SITE_URL?: string
  /** Where the desktop program is offered for download; without it the web app links to none. */
  readonly VITE_WISPLET_DOWNLOAD_URL?: string
}
