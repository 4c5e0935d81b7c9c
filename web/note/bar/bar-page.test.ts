import { fireEvent, waitFor } from '@testing-library/react'
import { afterEach, describe, expect, test } from 'vitest'

import { uninstallFakeIpc } from '../../shell/testing/fakeIpc'
import type { NoteWindowStart } from '../page/start-up'
import { NoteSession } from '../session/note-session'
import { realNotePage } from '../session/real-session'
import { installNoteShell, note } from '../testing/fake-note-shell'
import { startBarPage, type MountView } from './bar-page'

let stops: Array<() => void> = []

afterEach(() => {
  for (const stop of stops.splice(0)) stop()
  uninstallFakeIpc()
  localStorage.clear()
})

/** A view that only marks the root, so a test sees when and with which session it took over. */
function markingView(): { mount: MountView; mounted: NoteSession[] } {
  const mounted: NoteSession[] = []
  return {
    mounted,
    mount: (root, session) => {
      mounted.push(session)
      root.replaceChildren(Object.assign(document.createElement('div'), { className: 'full-view' }))
    },
  }
}

async function barPage(loadView: () => Promise<MountView>, fields: Parameters<typeof note>[1] = {}, start: NoteWindowStart = { slot: 0, expand: false, placed: false }) {
  const fake = installNoteShell('n1', { notes: [note('n1', { body: '장보기', ...fields })] })
  const root = document.body.appendChild(document.createElement('div'))
  const session = new NoteSession('n1', realNotePage('n1'), start)
  const loads = { view: 0, editor: 0 }
  stops.push(session.start())
  stops.push(
    startBarPage({
      root,
      session,
      loadView: () => {
        loads.view += 1
        return loadView()
      },
      loadEditor: async () => {
        loads.editor += 1
      },
    }),
  )
  stops.push(() => root.remove())
  await waitFor(() => expect(fake.shell.callsTo('plugin:window|show')).toHaveLength(1))
  return { ...fake, root, session, loads, bar: () => root.querySelector('.bar') as HTMLElement }
}

const doubleClick = (element: Element) => {
  fireEvent.mouseDown(element, { button: 0 })
  fireEvent.mouseDown(element, { button: 0 })
}

describe('the start-up calls of a bar', () => {
  test('its listens go in one call before its loads, a window built at its size is not sized again, and each event reaches its own listener', async () => {
    const view = markingView()
    const { shell, session, root } = await barPage(async () => view.mount, {}, { slot: 0, expand: false, placed: false, built: { w: 140, h: 18 } })
    const listens = shell.argsOf('plugin:event|listen')
    expect(listens).toHaveLength(1)
    expect([...(listens[0]!.events as string[])].sort()).toEqual(['expand', 'flush', 'notes-changed', 'settings-changed', 'window-moved', 'window-resized'])
    expect(shell.calls.map((c) => c.cmd).slice(0, 3)).toEqual(['plugin:event|listen', 'load_notes', 'load_settings'])
    expect(shell.calls.map((c) => c.cmd).filter((cmd) => /set_size|set_min_size|set_resizable/.test(cmd))).toEqual([])

    shell.send('settings-changed', { barSize: 'medium' })
    await waitFor(() => expect(shell.argsOf('plugin:window|set_size')).toEqual([{ width: 180, height: 24 }]))
    shell.send('expand')
    await waitFor(() => expect(root.querySelector('.full-view')).not.toBeNull())
    expect(session.expanded).toBe(true)
    shell.send('flush')
    await waitFor(() => expect(shell.emitted().map((e) => e.event)).toContain('flushed'))
  })
})

describe('the bar before the view', () => {
  test('a placed bar loads neither the view nor the editor, and follows changes of its note', async () => {
    const view = markingView()
    const { root, shell, state, loads, bar } = await barPage(async () => view.mount)
    expect(loads).toEqual({ view: 0, editor: 0 })
    expect(bar().textContent).toBe('장보기')

    state.notes = [note('n1', { body: '우유', tags: ['집'], updatedAt: 5 })]
    shell.send('notes-changed', { ids: ['n1'], removed: [] })
    await waitFor(() => expect(bar().textContent).toBe('우유#집'))
    expect(loads).toEqual({ view: 0, editor: 0 })
    expect(root.querySelector('.full-view')).toBeNull()
  })

  test.each([
    ['the pointer entering the bar', (bar: HTMLElement) => fireEvent.mouseEnter(bar)],
    ['a press on the bar', (bar: HTMLElement) => fireEvent.mouseDown(bar, { button: 0 })],
    ['the window taking the focus', () => window.dispatchEvent(new FocusEvent('focus'))],
  ])('%s loads the view and the editor once; the view takes over with the running session when the panel opens', async (_name, sign) => {
    const view = markingView()
    const { root, session, loads, bar } = await barPage(async () => view.mount)
    sign(bar())
    window.dispatchEvent(new FocusEvent('focus'))
    fireEvent.mouseEnter(bar())
    expect(loads).toEqual({ view: 1, editor: 1 })
    // Loaded, but the bar stays the page's until the expand: mounting the view between the two
    // presses of a double-click would hold up the second.
    await Promise.resolve()
    expect(root.querySelector('.full-view')).toBeNull()
    await session.toggle(true)
    expect(root.querySelector('.full-view')).not.toBeNull()
    expect(view.mounted).toEqual([session])
    expect(session.expanded).toBe(true)
  })

  test('a double-click before the view has loaded opens the panel once it is there', async () => {
    const view = markingView()
    let loaded!: (mount: MountView) => void
    const { root, session, state, bar } = await barPage(() => new Promise((resolve) => (loaded = resolve)))
    doubleClick(bar())
    // The window turns into the panel meanwhile; the view does not switch before its code is there.
    await waitFor(() => expect(state.size).toEqual({ width: 360, height: 480 }))
    expect(session.expanded).toBe(false)
    loaded(view.mount)
    await waitFor(() => expect(session.expanded).toBe(true))
    expect(root.querySelector('.full-view')).not.toBeNull()
  })

  test('a view that fails to load leaves the bar working, and the next sign tries again', async () => {
    const view = markingView()
    let attempt = 0
    const { root, loads, bar } = await barPage(async () => {
      attempt += 1
      if (attempt === 1) throw new Error('chunk missing')
      return view.mount
    })
    fireEvent.mouseEnter(bar())
    await waitFor(() => expect(loads.view).toBe(1))
    expect(bar()).not.toBeNull()
    // Signs go on until the failure has been handled and one of them loads again.
    await waitFor(() => {
      fireEvent.mouseEnter(bar())
      expect(loads.view).toBe(2)
    })
    doubleClick(bar())
    await waitFor(() => expect(root.querySelector('.full-view')).not.toBeNull())
  })
})
