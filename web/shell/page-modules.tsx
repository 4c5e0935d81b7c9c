// The views and the sync entry points that page start-up hands a window to, and the sync pieces
// the library and settings views show. Pieces not built yet are a plain stand-in that says so;
// each is replaced here by its module when it lands.
import { lazy, type ComponentType } from 'react'
import { LibraryView } from '../library/LibraryView'
import { NoteWindowView } from '../note/NoteWindowView'
import { TipView } from '../note/TipView'
import { SettingsView } from '../settings/SettingsView'
import { PendingView } from './PendingView'

/** The sync engine's status as the views show it. */
export interface SyncStatus {
  configured: boolean
  user: { id: string; email: string | null } | null
  state: 'idle' | 'syncing' | 'offline' | 'error' | string
  lastSync: number | null
  error: string | null
}

/** What the views show while no sync engine answers: nothing to sync with. */
export const notConfiguredStatus: SyncStatus = Object.freeze({
  configured: false,
  user: null,
  state: 'idle',
  lastSync: null,
  error: null,
})

export interface PageModules {
  NoteWindowView: ComponentType<{ noteId: string }>
  TipView: ComponentType
  LibraryView: ComponentType
  SettingsView: ComponentType
  /** Sign-in, sign-up and the sync state: in the settings window, and in a dialog of the browser library. */
  AccountView: ComponentType
  /** Follows the sync status for a view; answers the function that stops following. */
  watchSyncStatus: (callback: (status: SyncStatus) => void) => () => void
  /** Loaded on demand, its script and style sheet together; shows nothing until then. */
  AdminConsole: ComponentType
  /** Runs the program's one sync engine in the hidden "sync" window. */
  runSyncWindow: () => void
  /** Starts this page's own sync engine in a plain browser. */
  startPageSync: () => void
}

const AccountView = () => <PendingView name="account" />
const AdminConsole = lazy(async () => ({ default: () => <PendingView name="admin" /> }))

export const pageModules: PageModules = {
  NoteWindowView,
  TipView,
  LibraryView,
  SettingsView,
  AccountView,
  watchSyncStatus: (callback) => {
    callback(notConfiguredStatus)
    return () => {}
  },
  AdminConsole,
  runSyncWindow: () => {},
  startPageSync: () => {},
}
