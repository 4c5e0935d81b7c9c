// Window commands that several views start for the user. Each hands back the shell's pending
// answer; the views that start them do not wait for it and show no error (see `discard`).
import { invoke } from '../shell/bridge'

export type ArrangeMode = 'below' | 'right' | 'left'

export const openLibrary = () => invoke<null>('open_library')
export const openSettings = () => invoke<null>('open_settings')
export const showAllNotes = () => invoke<null>('show_all_notes')
export const showNote = (id: string) => invoke<null>('show_note', { id })
export const arrangeNotes = (mode: ArrangeMode | string, anchor?: string) =>
  invoke<null>('arrange_notes', { mode, anchor: anchor ?? null })

/** Starts an action whose outcome the action reports itself, if at all. */
export function discard(pending: Promise<unknown>): void {
  pending.catch(() => {})
}
