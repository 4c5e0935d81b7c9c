// Which view a page shows, from its window label and path. Pure, so every label and path can be
// checked without a page.
import { BROWSER_LABEL } from './bridge'

export type ViewKind = 'note' | 'settings' | 'tip' | 'library' | 'admin'
export type PageClass = 'is-note' | 'is-settings' | 'is-tip' | 'is-library' | 'is-admin'

export type PageRoute =
  | { kind: 'sync' }
  | {
      kind: ViewKind
      /** Set on the document element; the style sheet keys each page's look on it. */
      className: PageClass
      /** The note of a note window, else null. */
      noteId: string | null
      /** Hosted web app pages (not the admin page) run their own sync and service worker. */
      startsBrowserServices: boolean
    }

const NOTE_PREFIX = 'note-'

/** The note id of a note window's label; an empty remainder is no note. */
export function noteIdOfLabel(label: string): string | null {
  if (!label.startsWith(NOTE_PREFIX)) return null
  const id = label.slice(NOTE_PREFIX.length)
  return id === '' ? null : id
}

/** Any label that is not a note, "settings", "tip" or "sync" gets the library. */
export function routePage(label: string, path: string): PageRoute {
  if (label === 'sync') return { kind: 'sync' }
  // The admin page exists in the hosted web app only; desktop windows keep their label's view.
  if (label === BROWSER_LABEL && path.startsWith('/admin')) {
    return { kind: 'admin', className: 'is-admin', noteId: null, startsBrowserServices: false }
  }
  const startsBrowserServices = label === BROWSER_LABEL
  const noteId = noteIdOfLabel(label)
  if (noteId !== null) return { kind: 'note', className: 'is-note', noteId, startsBrowserServices }
  if (label === 'settings') {
    return { kind: 'settings', className: 'is-settings', noteId, startsBrowserServices }
  }
  if (label === 'tip') return { kind: 'tip', className: 'is-tip', noteId, startsBrowserServices }
  return { kind: 'library', className: 'is-library', noteId, startsBrowserServices }
}

export interface PageAddress {
  hostname: string
  pathname: string
  search: string
  hash: string
}

/**
 * The public address to send a visitor of the hosted app's default host to, keeping path, query
 * and fragment; null when no redirect applies or the build sets no host names.
 */
export function hostRedirect(
  address: PageAddress,
  defaultHost: string,
  publicHost: string,
): string | null {
  if (defaultHost === '' || publicHost === '' || address.hostname !== defaultHost) return null
  return `https://${publicHost}${address.pathname}${address.search}${address.hash}`
}
