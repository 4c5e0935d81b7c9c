import { nativeMenu } from '../../shell/bridge'
import type { BuiltMenu } from './note-menu'

/** The menu objects stay alive a little after the popup, so a late selection still finds them. */
export const MENU_RELEASE_DELAY_MS = 2000

export interface MenuPort {
  create: typeof nativeMenu.create
  popup: typeof nativeMenu.popup
  release: typeof nativeMenu.release
}

/**
 * Builds the native menu, shows it at the cursor and runs the chosen item's action. The menu is
 * released 2 s after the popup returns, whether or not the popup worked; a failed release is
 * ignored.
 */
export async function popupMenu(menu: BuiltMenu, port: MenuPort = nativeMenu): Promise<void> {
  let rid: number
  try {
    rid = await port.create(menu.items)
  } catch {
    return
  }
  let chosen: string | null = null
  try {
    chosen = await port.popup(rid)
  } catch {
    chosen = null
  }
  setTimeout(() => port.release(rid).catch(() => {}), MENU_RELEASE_DELAY_MS)
  if (chosen !== null) menu.actions.get(chosen)?.()
}
