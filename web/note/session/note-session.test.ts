import { describe, expect, test } from 'vitest'

import { pageHarness } from '../testing/page-harness'
import { NoteSession } from './note-session'

const START = { slot: 0, expand: false, placed: true }

/** A session whose window holds back its answer to the focus, the expand's last step, until released. */
function heldFocusSession() {
  const h = pageHarness({ position: { x: 500, y: 300 } })
  let releaseFocus = () => {}
  const focused = new Promise<void>((resolve) => (releaseFocus = resolve))
  const realFocus = h.window.setFocus.bind(h.window)
  h.window.setFocus = async () => {
    await realFocus()
    await focused
  }
  const session = new NoteSession('n1', h.page, START)
  return { h, session, releaseFocus }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('the panel during an expand', () => {
  test('shows once the viewport has grown to take it, before the window change ends; a toggle meanwhile is still dropped', async () => {
    const { h, session, releaseFocus } = heldFocusSession()
    const expanding = session.toggle()
    await settle()
    expect(h.window.callsOf('setFocus')).toHaveLength(1)
    expect(session.getSnapshot()).toMatchObject({ expanded: false, expanding: true })

    // A resize that leaves the bar's size gives no room yet.
    h.viewport.resize(140, 18)
    await settle()
    expect(session.getSnapshot().expanded).toBe(false)

    h.viewport.resize(360, 480)
    await settle()
    expect(session.getSnapshot()).toMatchObject({ expanded: true, expanding: false })
    expect(h.viewport.listeners()).toBe(0)

    // The double-click's echo while the window change still runs.
    await session.toggle()
    releaseFocus()
    await expanding
    expect(session.getSnapshot().expanded).toBe(true)
    expect(h.window.size).toEqual({ w: 360, h: 480 })
  })

  test('a collapse asked for once the panel shows (Escape, the collapse button) runs when the window change ends', async () => {
    const { h, session, releaseFocus } = heldFocusSession()
    const expanding = session.toggle()
    await settle()
    h.viewport.resize(360, 480)
    await settle()
    expect(session.getSnapshot().expanded).toBe(true)

    const collapsing = session.toggle(false)
    await settle()
    expect(session.getSnapshot().expanded).toBe(true)
    releaseFocus()
    await expanding
    await collapsing
    await settle()
    expect(session.getSnapshot().expanded).toBe(false)
    expect(h.window.size.h).toBeLessThan(480)
  })

  test('without a resize of the viewport it shows when the window change ends, and stops watching', async () => {
    const { h, session, releaseFocus } = heldFocusSession()
    // Already large, as a panel's viewport that is about to become the bar's: no room by itself.
    h.viewport.size = { w: 360, h: 480 }
    const expanding = session.toggle()
    await settle()
    expect(session.getSnapshot().expanded).toBe(false)
    releaseFocus()
    await expanding
    expect(session.getSnapshot().expanded).toBe(true)
    expect(h.viewport.listeners()).toBe(0)
  })

  test('waits for the panel code even when the viewport has room', async () => {
    const { h, session, releaseFocus } = heldFocusSession()
    let loaded = () => {}
    session.panelReady = () => new Promise<void>((resolve) => (loaded = resolve))
    const expanding = session.toggle()
    await settle()
    h.viewport.resize(360, 480)
    await settle()
    expect(session.getSnapshot().expanded).toBe(false)
    loaded()
    await settle()
    expect(session.getSnapshot().expanded).toBe(true)
    releaseFocus()
    await expanding
  })
})
