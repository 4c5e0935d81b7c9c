// Page start-up: runs once per page load, decides the view from the window label and renders it
// inside the crash screen.
import { StrictMode, Suspense, type ReactElement } from 'react'
import { createRoot, type Root } from 'react-dom/client'
import { CrashScreen } from './CrashScreen'
import type { PageModules } from './page-modules'
import { hostRedirect, routePage, type PageAddress, type PageRoute } from './page-route'

export interface PageEnvironment {
  isDesktop: boolean
  label: string
  location: PageAddress & { replace(url: string): void }
  /** Build settings; empty when the build names no hosted app. */
  defaultHost: string
  publicHost: string
  documentElement: HTMLElement
  root: HTMLElement
  serviceWorker?: { register(url: string): Promise<unknown> }
}

function viewFor(route: Exclude<PageRoute, { kind: 'sync' }>, modules: PageModules): ReactElement {
  switch (route.kind) {
    case 'admin':
      return <modules.AdminConsole />
    case 'note':
      return <modules.NoteWindowView noteId={route.noteId!} />
    case 'settings':
      return <modules.SettingsView />
    case 'tip':
      return <modules.TipView />
    case 'library':
      return <modules.LibraryView />
  }
}

/** Starts the page; answers the React root, or null for the "sync" window, which shows nothing. */
export function startPage(env: PageEnvironment, modules: PageModules): Root | null {
  if (!env.isDesktop) {
    const target = hostRedirect(env.location, env.defaultHost, env.publicHost)
    if (target !== null) env.location.replace(target)
  }
  const route = routePage(env.label, env.location.pathname)
  if (route.kind === 'sync') {
    modules.runSyncWindow()
    return null
  }
  if (route.startsBrowserServices) {
    modules.startPageSync()
    env.serviceWorker?.register('/sw.js').catch((err) => {
      console.warn('the offline service worker could not be registered', err)
    })
  }
  env.documentElement.classList.add(route.className)
  const root = createRoot(env.root)
  root.render(
    <StrictMode>
      <CrashScreen>
        {/* Views loaded on demand show nothing until their chunk is there. */}
        <Suspense fallback={null}>{viewFor(route, modules)}</Suspense>
      </CrashScreen>
    </StrictMode>,
  )
  return root
}
