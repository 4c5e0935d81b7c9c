// The library's layout choice, kept in browser storage across restarts.
export type LibraryLayout = 'cards' | 'list'

export const VIEW_LAYOUT_KEY = 'wisplet.view'

/** "list" gives the list; anything else, a storage error included, the cards. */
export function readLayout(): LibraryLayout {
  try {
    return localStorage.getItem(VIEW_LAYOUT_KEY) === 'list' ? 'list' : 'cards'
  } catch {
    return 'cards'
  }
}

export function storeLayout(layout: LibraryLayout): void {
  try {
    localStorage.setItem(VIEW_LAYOUT_KEY, layout)
  } catch {
    // The choice then lasts as long as the window.
  }
}
