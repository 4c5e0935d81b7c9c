// The session of a real note window page: its window, the shell's commands, the page's storage and
// the shell's start-up global.
import { browserEnvironment, createNotePage, type NotePage } from '../page/note-page'
import { readNoteWindowStart, type NoteWindowStart } from '../page/start-up'
import { bridgeNoteCommands, bridgeNoteWindow } from '../platform/bridge-note-window'
import { savedStateIn } from '../platform/saved-state'

/** How the shell asked this window to start; its initialisation script set this before the page's script ran. */
export function shellStart(): NoteWindowStart {
  return readNoteWindowStart((window as { __WISPLET__?: unknown }).__WISPLET__, isFirstPageOfWindow())
}

/** Whether this page is the first its window loaded, not a reload of one (that may have left it the panel). */
function isFirstPageOfWindow(): boolean {
  const [entry] = performance.getEntriesByType?.('navigation') ?? []
  return (entry as PerformanceNavigationTiming | undefined)?.type === 'navigate'
}

export function realNotePage(noteId: string): NotePage {
  return createNotePage({
    noteId,
    window: bridgeNoteWindow(),
    commands: bridgeNoteCommands(),
    saved: savedStateIn(),
    env: browserEnvironment(),
  })
}
