import { currentWindow, invoke, listen, type Unlisten } from '../../shell/bridge'
import type { Size } from '../geometry/types'
import { noteCommandsOver, type NoteCommands } from './note-commands'
import type { MonitorInfo, NoteWindow } from './note-window'

const toWindowSize = (s: Size) => ({ width: s.w, height: s.h })

/**
 * A subscription that can be ended before the shell has registered it: the end then takes effect
 * as soon as the registration completes, so a view that goes away quickly leaves no listener behind.
 */
function subscription(register: Promise<Unlisten>): () => void {
  let ended = false
  let unlisten: Unlisten | undefined
  register.then(
    (u) => {
      unlisten = u
      if (ended) u()
    },
    () => {},
  )
  return () => {
    ended = true
    unlisten?.()
  }
}

/** The page's own window through the bridge. */
export function bridgeNoteWindow(): NoteWindow {
  return {
    scaleFactor: () => currentWindow.scaleFactor(),
    outerPosition: () => currentWindow.outerPosition(),
    outerPhysicalSize: async () => {
      const s = await currentWindow.outerSize()
      return { w: s.width, h: s.height }
    },
    currentMonitor: async (): Promise<MonitorInfo | null> => {
      const m = await currentWindow.currentMonitor()
      if (m === null || m === undefined) return null
      const area = m.workArea as typeof m.workArea | null | undefined
      return {
        position: m.position,
        size: { w: m.size.width, h: m.size.height },
        workArea: area ? { position: area.position, size: { w: area.size.width, h: area.size.height } } : null,
        scaleFactor: m.scaleFactor,
      }
    },
    setSize: async (size) => {
      await currentWindow.setSize(toWindowSize(size))
    },
    setMinSize: async (size) => {
      await currentWindow.setMinSize(size === null ? null : toWindowSize(size))
    },
    setPosition: async (position) => {
      await currentWindow.setPosition({ x: position.x, y: position.y })
    },
    setResizable: async (value) => {
      await currentWindow.setResizable(value)
    },
    show: async () => {
      await currentWindow.show()
    },
    setFocus: async () => {
      await currentWindow.setFocus()
    },
    startDragging: async () => {
      await currentWindow.startDragging()
    },
    startResizeDragging: async (direction) => {
      await currentWindow.startResizeDragging(direction)
    },
    onMoved: (listener) => subscription(currentWindow.onMoved((p) => listener({ x: p.x, y: p.y }))),
    onResized: (listener) => subscription(currentWindow.onResized((s) => listener({ w: s.width, h: s.height }))),
    onExpandRequest: (listener) => subscription(listen('expand', () => listener())),
  }
}

export function bridgeNoteCommands(): NoteCommands {
  return noteCommandsOver(invoke)
}
