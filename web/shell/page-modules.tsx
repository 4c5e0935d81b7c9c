// The views and the sync entry points that page start-up hands a window to. Views not built yet
// are a plain stand-in that says so; each is replaced here by its module when it lands.
//
// The sync (and its service client) loads on demand: note bars and the tip never use it, and
// every bar's page would otherwise carry it.
import { lazy, type ComponentType } from 'react'
import { NoteWindowView } from '../note/NoteWindowView'
import { TipView } from '../note/TipView'
import type { SyncStatus } from '../sync/status'
import { PendingView } from './PendingView'

export interface PageModules {
  NoteWindowView: ComponentType<{ noteId: string }>
  TipView: ComponentType
  LibraryView: ComponentType
  SettingsView: ComponentType
  /** Loaded on demand, its script and style sheet together; shows nothing until then. */
  AdminConsole: ComponentType
  /** Sign-in, sign-up, sign-out and sync by hand; shows nothing until the sync has loaded. */
  AccountView: ComponentType
  /**
   * Follows the sync status: the default status at once, then every status of the engine.
   * Returns the function that stops following.
   */
  watchSyncStatus: (callback: (status: SyncStatus) => void) => () => void
  /** Runs the program's one sync engine in the hidden "sync" window. */
  runSyncWindow: () => void
  /** Starts this page's own sync engine in a plain browser. */
  startPageSync: () => void
}

const loadSync = () => import('../sync')

const LibraryView = () => <PendingView name="library" />
const SettingsView = () => <PendingView name="settings" />
const AdminConsole = lazy(async () => ({ default: () => <PendingView name="admin" /> }))
const AccountView = lazy(async () => ({ default: (await loadSync()).AccountView }))

function reportLoadFailure(failure: unknown): void {
  console.error('the sync could not be loaded', failure)
}

function watchSyncStatus(callback: (status: SyncStatus) => void): () => void {
  let stopped = false
  let stop: (() => void) | undefined
  loadSync()
    .then((sync) => {
      if (!stopped) stop = sync.watchSyncStatus(callback)
    })
    .catch(reportLoadFailure)
  return () => {
    stopped = true
    stop?.()
  }
}

export const pageModules: PageModules = {
  NoteWindowView,
  TipView,
  LibraryView,
  SettingsView,
  AdminConsole,
  AccountView,
  watchSyncStatus,
  runSyncWindow: () => void loadSync().then((sync) => sync.runSyncWindow(), reportLoadFailure),
  startPageSync: () => void loadSync().then((sync) => sync.startPageSync(), reportLoadFailure),
}
