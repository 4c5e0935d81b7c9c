// The views and the sync entry points that page start-up hands a window to. Views not built yet
// are a plain stand-in that says so; each is replaced here by its module when it lands.
import { lazy, type ComponentType } from 'react'
import { NoteWindowView } from '../note/NoteWindowView'
import { TipView } from '../note/TipView'
import { PendingView } from './PendingView'

export interface PageModules {
  NoteWindowView: ComponentType<{ noteId: string }>
  TipView: ComponentType
  LibraryView: ComponentType
  SettingsView: ComponentType
  /** Loaded on demand, its script and style sheet together; shows nothing until then. */
  AdminConsole: ComponentType
  /** Runs the program's one sync engine in the hidden "sync" window. */
  runSyncWindow: () => void
  /** Starts this page's own sync engine in a plain browser. */
  startPageSync: () => void
}

const LibraryView = () => <PendingView name="library" />
const SettingsView = () => <PendingView name="settings" />
const AdminConsole = lazy(() => import('../admin/Admin'))

export const pageModules: PageModules = {
  NoteWindowView,
  TipView,
  LibraryView,
  SettingsView,
  AdminConsole,
  runSyncWindow: () => {},
  startPageSync: () => {},
}
