// The main bundle's entry: every window of the desktop program and every page of the hosted web
// app starts here, once.
import { isDesktop, windowLabel } from './bridge'
import { pageModules } from './page-modules'
import { startPage } from './start-page'
import './styles.css'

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
  pageModules,
)
