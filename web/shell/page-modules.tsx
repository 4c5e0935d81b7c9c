// The views and the sync entry points that page start-up hands a window to, and the sync pieces
// the library and settings views show.
//
// A note window starts without these (its bar is plain DOM until the first expand). Of the rest,
// only the bar's and the tip's views come with this module; every other view, and the sync with
// its service client, is a chunk of its own, loaded by the window that uses it.
import { Suspense, type ComponentType } from 'react'
import { NoteWindowView } from '../note/NoteWindowView'
import { TipView } from '../note/TipView'
import { defaultSyncStatus, type SyncStatus } from '../sync/status'
import { isDesktop } from './bridge'
import { lazyChunk } from './lazy-chunk'

export type { SyncStatus }

/** What the views show before the sync has said anything: nothing to sync with. */
export const notConfiguredStatus: SyncStatus = Object.freeze(defaultSyncStatus(false))

export interface PageModules {
  NoteWindowView: ComponentType<{ noteId: string }>
  TipView: ComponentType
  /** Loaded on demand; shows nothing until then. */
  LibraryView: ComponentType
  /** Loaded on demand; shows nothing until then. */
  SettingsView: ComponentType
  /**
   * Sign-in, sign-up and the sync state: in the settings window, and in a dialog of the browser
   * library. Shows nothing until the sync has loaded.
   */
  AccountView: ComponentType
  /**
   * Follows the sync status for a view: the default status as soon as the sync has loaded, then
   * every status of the engine. Answers the function that stops following.
   */
  watchSyncStatus: (callback: (status: SyncStatus) => void) => () => void
  /** Loaded on demand, its script and style sheet together; shows nothing until then. */
  AdminConsole: ComponentType
  /** Runs the program's one sync engine in the hidden "sync" window. */
  runSyncWindow: () => void
  /** Starts this page's own sync engine in a plain browser. */
  startPageSync: () => void
}

const loadSync = () => import('../sync')

const LibraryView = lazyChunk(async () => ({ default: (await import('../library/LibraryView')).LibraryView }))
const SettingsView = lazyChunk(async () => ({ default: (await import('../settings/SettingsView')).SettingsView }))
const LoadedAccountView = lazyChunk(async () => ({ default: (await loadSync()).AccountView }))
const AccountView = () => (
  <Suspense fallback={null}>
    <LoadedAccountView />
  </Suspense>
)
const AdminConsole = lazyChunk(() => import('../admin/Admin'))

function reportLoadFailure(failure: unknown): void {
  console.error('the sync could not be loaded', failure)
}

// A desktop window only follows the status the sync window sends; the engine and its service
// client (most of the sync's code) load when a view needs them, not for the library's badge.
const loadStatusWatch = () =>
  isDesktop
    ? import('../sync/status-events').then((events) => events.followSyncWindowStatus)
    : loadSync().then((sync) => sync.watchSyncStatus)

function watchSyncStatus(callback: (status: SyncStatus) => void): () => void {
  let stopped = false
  let stop: (() => void) | undefined
  loadStatusWatch()
    .then((watch) => {
      if (!stopped) stop = watch(callback)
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
  AccountView,
  watchSyncStatus,
  AdminConsole,
  runSyncWindow: () => void loadSync().then((sync) => sync.runSyncWindow(), reportLoadFailure),
  startPageSync: () => void loadSync().then((sync) => sync.startPageSync(), reportLoadFailure),
}
