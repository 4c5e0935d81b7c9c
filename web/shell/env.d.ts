/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** The hosted app's default host name, whose visitors go to the public host; may be empty. */
  readonly VITE_WISPLET_HOST?: string
  /** The public host name of the hosted app; may be empty. */
  readonly VITE_WISPLET_PUBLIC_HOST?: string
}
