// The views and the sync entry points that page start-up hands a window to. Views not built yet
// are a plain stand-in that says so; each is replaced here by its module when it lands.
//
// Only the bar's and the tip's views are part of the main bundle. Every other view is a chunk of
// its own, loaded by the window that shows it: fifty bars would otherwise each evaluate and keep
// the library, the settings and the administrator page they never show.
import { lazy, type ComponentType } from 'react'
import { NoteWindowView } from '../note/NoteWindowView'
import { TipView } from '../note/TipView'

export interface PageModules {
  NoteWindowView: ComponentType<{ noteId: string }>
  TipView: ComponentType
  /** Loaded on demand; shows nothing until then. */
  LibraryView: ComponentType
  /** Loaded on demand; shows nothing until then. */
  SettingsView: ComponentType
  /** Loaded on demand, its script and style sheet together; shows nothing until then. */
  AdminConsole: ComponentType
  /** Runs the program's one sync engine in the hidden "sync" window. */
  runSyncWindow: () => void
  /** Starts this page's own sync engine in a plain browser. */
  startPageSync: () => void
}

const pending = (name: string) =>
  lazy(async () => {
    const { PendingView } = await import('./PendingView')
    return { default: () => <PendingView name={name} /> }
  })

export const pageModules: PageModules = {
  NoteWindowView,
  TipView,
  LibraryView: pending('library'),
  SettingsView: pending('settings'),
  AdminConsole: pending('admin'),
  runSyncWindow: () => {},
  startPageSync: () => {},
}
