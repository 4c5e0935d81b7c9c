// Every page but a note window's starts here: the React views, chosen by the window label.
import { isDesktop, windowLabel } from './bridge'
import { pageModules, type PageModules } from './page-modules'
import { startPage } from './start-page'
import './view-styles'

/** `loaded`: views the caller has loaded already, used in place of the on-demand ones. */
export function startApp(loaded: Partial<PageModules> = {}): void {
  startPage(
    {
      isDesktop,
      label: windowLabel,
      location: window.location,
      defaultHost: import.meta.env.VITE_WISPLET_HOST ?? '',
      publicHost: import.meta.env.VITE_WISPLET_PUBLIC_HOST ?? '',
      documentElement: document.documentElement,
      root: document.getElementById('root')!,
      serviceWorker: 'serviceWorker' in navigator ? navigator.serviceWorker : undefined,
    },
    { ...pageModules, ...loaded },
  )
}
