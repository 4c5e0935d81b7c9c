import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest'

import { editorReady } from '../editor/testing/editor-ready'
import { loadRichEditor } from '../editor/editor-loader'
import { uninstallFakeIpc } from '../shell/testing/fakeIpc'
import type { MenuItem } from '../shell/bridge'
import { startBarPage } from './bar/bar-page'
import { NoteWindowView } from './NoteWindowView'
import type { NoteWindowStart } from './page/start-up'
import { NoteSession } from './session/note-session'
import { realNotePage } from './session/real-session'
import { installNoteShell, menuItemId, note } from './testing/fake-note-shell'

let stops: Array<() => void> = []

function unmountAll() {
  for (const stop of stops.splice(0)) stop()
  cleanup()
  uninstallFakeIpc()
}

afterEach(() => {
  unmountAll()
  localStorage.clear()
  vi.useRealTimers()
})

const unplaced = { slot: 0, expand: false, placed: false }

/**
 * The two ways a note window's page starts: the view on its own, and the page as a real window
 * starts it, the plain bar that the view takes over at the first sign of use. Every test below
 * runs against both.
 */
const entries: Record<string, (start: NoteWindowStart) => HTMLElement> = {
  'the view': (start) => render(<NoteWindowView noteId="n1" start={start} />).container,
  'the bar page': (start) => {
    const root = document.body.appendChild(document.createElement('div'))
    const session = new NoteSession('n1', realNotePage('n1'), start)
    stops.push(session.start())
    stops.push(
      startBarPage({
        root,
        session,
        loadView: async () => (container, running) => void render(<NoteWindowView noteId="n1" session={running} />, { container }),
        loadEditor: loadRichEditor,
      }),
    )
    stops.push(() => root.remove())
    return root
  },
}
let open = entries['the view']

async function mount(noteFields: Parameters<typeof note>[1] = {}, shellState: Parameters<typeof installNoteShell>[1] = {}) {
  const fake = installNoteShell('n1', { notes: [note('n1', noteFields)], ...shellState })
  const root = open(unplaced)
  await waitFor(() => expect(fake.shell.callsTo('plugin:window|show')).toHaveLength(1))
  return { ...fake, root }
}

describe.each(Object.keys(entries))('%s', (entry) => {
  beforeEach(() => {
    open = entries[entry]
  })

  const doubleClick = (element: Element) => {
    fireEvent.mouseDown(element, { button: 0 })
    fireEvent.mouseDown(element, { button: 0 })
  }

  async function expand(root: HTMLElement) {
    doubleClick(root.querySelector('.bar')!)
    await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
  }

  const topLevelLabels = (items: MenuItem[]) =>
    items.map((i) => (i.kind === 'separator' ? '—' : i.text))

  describe('the bar', () => {
    test.each([
      ['small', { body: '장보기\n우유' }, ['bar-label:장보기']],
      ['medium', { body: '장보기', tags: ['집', '주말'] }, ['bar-label:장보기', 'bar-tag:#집']],
      ['tiny', { body: '   ' }, ['bar-initial:']],
      ['tiny', { body: '\n 😀 웃음' }, ['bar-initial:😀']],
      ['square', { body: '  \n ' }, ['bar-square-text:새 메모']],
      ['square', { body: '  첫 줄\n둘째 줄  ' }, ['bar-square-text:첫 줄\n둘째 줄']],
    ])('a %s bar of %j shows %j', async (barSize, fields, expected) => {
      const { root } = await mount(fields, { settings: { barSize } })
      const bar = root.querySelector('.bar')!
      expect(bar.className).toBe(`bar bar-${barSize}`)
      expect([...bar.children].map((c) => `${c.className}:${c.textContent}`)).toEqual(expected)
    })

    test('tooltip, colour variables and placement once the settings arrive', async () => {
      const { root, shell, state } = await mount({ body: '할 일', color: 'navy' }, { settings: { barSize: 'medium' } })
      const bar = root.querySelector('.bar') as HTMLElement
      expect(bar.title).toBe(
        '할 일\n더블클릭: 펼치기 · 우클릭: 메뉴\nCtrl+드래그: 붙어 있는 메모 같이 옮기기\nAlt+드래그: 새 메모 떼어 내기',
      )
      expect(bar.style.getPropertyValue('--note-bar')).toBe('#262b36')
      expect(bar.style.getPropertyValue('--note-tint')).toBe('')
      // The settings' bar size is applied before the window is placed at the right edge.
      expect(shell.argsOf('plugin:window|set_size')[0]).toEqual({ width: 180, height: 24 })
      expect(state.position).toEqual({ x: 1920 - 204, y: 80 })
      expect(JSON.parse(localStorage.getItem('wisplet.pos.n1')!)).toEqual({ x: 1716, y: 80 })
    })

    test('a note that is not in the model yet shows the placeholder title', async () => {
      const fake = installNoteShell('n1', { notes: [], settings: { barSize: 'square' } })
      const root = open(unplaced)
      await waitFor(() => expect(fake.shell.callsTo('plugin:window|show')).toHaveLength(1))
      expect(root.querySelector('.bar-square-text')!.textContent).toBe('새 메모')
      expect((root.querySelector('.bar') as HTMLElement).title.split('\n')[0]).toBe('…')
    })
  })

  describe('expanding', () => {
    test('a double-click opens the panel at its size, with header, editor and grip; the header collapses it again', async () => {
      localStorage.setItem('wisplet.pos.n1', JSON.stringify({ x: 1700, y: 100 }))
      const { root, shell, state } = await mount({ body: '제목\n본문', tags: ['일'] })
      expect(state.position).toEqual({ x: 1700, y: 100 })
      await expand(root)
      expect(state.size).toEqual({ width: 360, height: 480 })
      expect(state.position).toEqual({ x: 1560, y: 100 })
      const head = root.querySelector('.panel-head') as HTMLElement
      expect(head.title).toBe('더블클릭: 접기 · 우클릭: 메뉴\nCtrl+드래그: 붙어 있는 메모 같이 옮기기\nAlt+드래그: 새 메모 떼어 내기')
      expect([...head.children].map((c) => [c.className, c.textContent, (c as HTMLElement).title])).toEqual([
        ['panel-title', '제목', ''],
        ['icon', '+', '새 메모 (Ctrl+N)'],
        ['icon', '⋯', '색상 · 숨기기 · 휴지통'],
        ['icon', '☰', '전체 노트 창 열기'],
        ['icon', '–', '접기 (Esc)'],
      ])
      expect((root.querySelector('.resize-grip') as HTMLElement).title).toBe('드래그해서 크기 조절')
      await editorReady(root.querySelector('.panel')!)

      fireEvent.mouseDown(root.querySelector('.resize-grip')!, { button: 0 })
      expect(shell.argsOf('plugin:window|start_resize_dragging')).toEqual([{ direction: 'SouthEast' }])

      fireEvent.click(head.querySelector('[title="전체 노트 창 열기"]')!)
      expect(shell.callsTo('open_library')).toHaveLength(1)

      doubleClick(head)
      await waitFor(() => expect(root.querySelector('.bar')).not.toBeNull())
      expect(state.position).toEqual({ x: 1700, y: 100 })
      expect(state.size).toEqual({ width: 140, height: 18 })
    })

    test('the "expand" event and the initial expand flag open the panel', async () => {
      const fake = installNoteShell('n1', { notes: [note('n1')] })
      const root = open({ slot: 0, expand: true, placed: true })
      await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
      expect(fake.shell.callsTo('plugin:window|show')).toHaveLength(0)
      doubleClick(root.querySelector('.panel-head')!)
      await waitFor(() => expect(root.querySelector('.bar')).not.toBeNull())
      await waitFor(() => expect(fake.shell.isListening('expand')).toBe(true))
      act(() => fake.shell.send('expand'))
      await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
    })

    test.each([
      ['opens the panel', true],
      ['fails, and the bar has its tooltip back', false],
    ])('the bar shows no tooltip from the expanding double-click until the expand %s', async (_name, succeeds) => {
      const { root, shell } = await mount({ body: '할 일' })
      const bar = () => root.querySelector('.bar') as HTMLElement
      expect(bar().title.split('\n')[0]).toBe('할 일')
      let answer!: () => void
      shell.answer('plugin:window|set_focus', () => new Promise((resolve, reject) => (answer = () => (succeeds ? resolve(null) : reject('gone')))))
      doubleClick(bar())
      await waitFor(() => expect(shell.callsTo('plugin:window|set_focus')).toHaveLength(1))
      expect(bar().hasAttribute('title')).toBe(false)
      act(() => answer())
      if (succeeds) await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
      else await waitFor(() => expect(bar().title.split('\n')[0]).toBe('할 일'))
    })

    test('a second toggle while one runs is refused', async () => {
      const { root, shell } = await mount()
      let release!: () => void
      shell.answer('plugin:window|set_focus', () => new Promise<null>((r) => (release = () => r(null))))
      doubleClick(root.querySelector('.bar')!)
      await waitFor(() => expect(shell.callsTo('plugin:window|set_focus')).toHaveLength(1))
      doubleClick(root.querySelector('.bar')!)
      act(() => release())
      await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
      expect(shell.callsTo('plugin:window|set_focus')).toHaveLength(1)
    })
  })

  describe('a toggle during a collapse', () => {
    test('a double-click on the bar while the collapse is still finishing expands once it has ended', async () => {
      const { root, shell, state } = await mount()
      await expand(root)
      let release!: () => void
      shell.answer('plugin:window|set_resizable', () => new Promise<null>((r) => (release = () => r(null))))
      fireEvent.keyDown(window, { key: 'Escape' })
      await waitFor(() => expect(root.querySelector('.bar')).not.toBeNull())
      doubleClick(root.querySelector('.bar')!)
      shell.answer('plugin:window|set_resizable', () => null)
      act(() => release())
      await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
      expect(state.size).toEqual({ width: 360, height: 480 })
    })
  })

  describe('the notes a note window holds', () => {
    test('only its own, fetched when it changed; the others while the tag field has the focus, for its suggestions', async () => {
      const others = [note('o1', { tags: ['집', '주말'] }), note('o2', { tags: ['일'] })]
      const { root, shell, state } = await mount({ body: 'a', tags: ['일'] }, { notes: [note('n1', { body: 'a', tags: ['일'] }), ...others] })
      const loads = () => shell.argsOf('load_notes')
      expect(loads()).toEqual([{ ids: ['n1'] }])
      act(() => shell.send('notes-changed', { ids: ['o1'], removed: [] }))
      state.notes[0] = note('n1', { body: 'b', tags: ['일'], updatedAt: 9 })
      act(() => shell.send('notes-changed', { ids: ['n1', 'o2'], removed: [] }))
      await waitFor(() => expect(root.querySelector('.bar')!.textContent).toBe('b#일'))
      expect(loads()).toEqual([{ ids: ['n1'] }, { ids: ['n1'] }])

      await expand(root)
      await editorReady(root)
      const offered = () => [...root.querySelectorAll('datalist option')].map((o) => (o as HTMLOptionElement).value)
      expect(offered()).toEqual([])
      const field = root.querySelector('.tag-input input') as HTMLInputElement
      act(() => field.focus())
      await waitFor(() => expect(offered()).toEqual(['주말', '집']))
      expect(loads().at(-1)).toBeUndefined()
      act(() => field.blur())
      await waitFor(() => expect(offered()).toEqual([]))
    })
  })

  describe('what the panel keeps', () => {
    const typeOnBody = (key: string) =>
      document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
    const savedNote = (shell: Awaited<ReturnType<typeof mount>>['shell']) =>
      (shell.argsOf('save_notes').at(-1)!.notes as Array<Record<string, unknown>>).find((n) => n.id === 'n1')

    test('keys typed at once after the double-click, before the editor is there, all reach the note', async () => {
      const { root, shell } = await mount({ body: '', html: '' })
      doubleClick(root.querySelector('.bar')!)
      // The window is still turning into the panel, and the editor's code may still be loading.
      for (const key of 'quick typing') typeOnBody(key)
      await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
      await editorReady(root)
      await waitFor(() => expect(shell.callsTo('save_notes')).toHaveLength(1))
      expect(savedNote(shell)).toMatchObject({ body: 'quick typing', html: '<p>quick typing</p>' })
    })

    test.each([
      ['Escape', async () => void fireEvent.keyDown(window, { key: 'Escape' })],
      ['the shell\'s "flush" before a quit', async (shell: Awaited<ReturnType<typeof mount>>['shell']) => act(() => shell.send('flush'))],
    ])('a tag still being typed is saved on %s', async (_name, end) => {
      const { root, shell } = await mount({ body: 'a', tags: ['old'] })
      await expand(root)
      fireEvent.change(root.querySelector('.tag-input input')!, { target: { value: 'half' } })
      await end(shell)
      await waitFor(() => expect(shell.callsTo('save_notes')).toHaveLength(1))
      expect(savedNote(shell)).toMatchObject({ tags: ['old', 'half'] })
    })

    test('a note with wrong-typed keys shows as a note without them', async () => {
      const odd = { tags: '집', html: 7, body: ['x'] } as unknown as Parameters<typeof note>[1]
      const { root, state } = await mount(odd, { settings: { barSize: 'medium' } })
      expect([...root.querySelector('.bar')!.children].map((c) => c.textContent)).toEqual(['새 노트'])
      // On a fake clock, so the menu is released within this test and not in a later one's shell.
      vi.useFakeTimers()
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await vi.advanceTimersByTimeAsync(2000)
      vi.useRealTimers()
      expect(state.menus).toHaveLength(1)
      await expand(root)
      const editor = await editorReady(root)
      expect(editor.getHTML()).toBe('<p></p>')
      expect(root.querySelectorAll('.tag-input .chip')).toHaveLength(0)
      expect(root.querySelector('.crash')).toBeNull()
    })
  })

  describe('keys', () => {
    test('Escape closes the popover first, then collapses; Ctrl+N makes a note with these tags only while expanded', async () => {
      const { root, shell } = await mount({ body: 'a', tags: ['일', '집'] })
      fireEvent.keyDown(window, { key: 'n', ctrlKey: true })
      fireEvent.keyDown(window, { key: 'Escape' })
      expect(shell.callsTo('new_note')).toHaveLength(0)

      await expand(root)
      const ctrlN = fireEvent.keyDown(window, { key: 'N', ctrlKey: true })
      expect(ctrlN).toBe(false) // default prevented
      expect(shell.argsOf('new_note')).toEqual([{ tags: ['일', '집'], open: true }])

      fireEvent.click(root.querySelector('[title="색상 · 숨기기 · 휴지통"]')!)
      expect(root.querySelector('.more-pop')).not.toBeNull()
      expect(root.querySelector('.icon.on')!.textContent).toBe('⋯')
      fireEvent.keyDown(window, { key: 'Escape' })
      expect(root.querySelector('.more-pop')).toBeNull()
      expect(root.querySelector('.panel')).not.toBeNull()
      fireEvent.keyDown(window, { key: 'Escape' })
      await waitFor(() => expect(root.querySelector('.bar')).not.toBeNull())
    })

    test('the popover picks colours, hides and trashes at once, and its backdrop closes it', async () => {
      const { root, shell } = await mount({ body: 'a' })
      await expand(root)
      const openPopover = () => fireEvent.click(root.querySelector('[title="색상 · 숨기기 · 휴지통"]')!)
      openPopover()
      fireEvent.mouseDown(root.querySelector('.more-backdrop')!)
      expect(root.querySelector('.more-pop')).toBeNull()

      openPopover()
      fireEvent.click(root.querySelector('.swatch[title="파랑"]')!)
      fireEvent.click(root.querySelector('.more-actions [title="전체 노트 창에서 다시 띄울 수 있어요"]')!)
      await waitFor(() => expect(shell.callsTo('save_notes')).toHaveLength(1))
      expect(shell.argsOf('save_notes')[0]!.notes).toMatchObject([{ id: 'n1', color: 'blue', hidden: true }])

      fireEvent.click(root.querySelector('.text-btn.danger')!)
      await waitFor(() => expect(shell.callsTo('save_notes')).toHaveLength(2))
      expect(shell.argsOf('save_notes')[1]!.notes).toMatchObject([{ id: 'n1', deleted: true }])
    })

    test('a failed save shows its text in the panel', async () => {
      const { root, shell } = await mount({ body: 'a' })
      shell.fail('save_notes', 'notes.json is unreadable: bad')
      await expand(root)
      fireEvent.click(root.querySelector('[title="색상 · 숨기기 · 휴지통"]')!)
      fireEvent.click(root.querySelector('.text-btn.danger')!)
      await waitFor(() => expect(root.querySelector('.error')?.textContent).toBe('notes.json is unreadable: bad'))
    })
  })

  describe('the note menu', () => {
    test('the rows of a collapsed bar in order, with check states; the chosen row runs and the menu is released 2 s later', async () => {
      const { root, shell, state } = await mount({ body: 'a', color: 'default', pinned: true }, { settings: { defaultColor: 'green' } })
      vi.useFakeTimers()
      state.menuChoice = 'trash'
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await vi.advanceTimersByTimeAsync(0)
      const items = state.menus[0]
      expect(topLevelLabels(items)).toEqual([
        '펼치기', '새 메모', '—', '메모 목록', '메모 모두 보이기', '전체 노트 창 열기', '—', '정렬', '색상',
        '항상 위에 표시', '목록 맨 위에 고정', '—', '화면에서 숨기기', '휴지통으로', '—', '설정…',
      ])
      const colours = items[8] as Extract<MenuItem, { kind: 'submenu' }>
      expect(colours.items.map((c) => c.kind === 'check' && [c.text, c.checked])).toEqual([
        ['노랑', false], ['주황', false], ['분홍', false], ['보라', false],
        ['파랑', false], ['초록', true], ['회색', false], ['남색', false],
      ])
      expect(items.slice(9, 11)).toMatchObject([{ checked: true }, { checked: true }])
      expect(shell.argsOf('save_notes')[0]!.notes).toMatchObject([{ id: 'n1', deleted: true }])
      expect(shell.callsTo('plugin:resources|close')).toHaveLength(0)
      await vi.advanceTimersByTimeAsync(1999)
      expect(shell.callsTo('plugin:resources|close')).toHaveLength(0)
      await vi.advanceTimersByTimeAsync(1)
      expect(shell.argsOf('plugin:resources|close')).toEqual([{ rid: 1 }])
    })

    test('a failed popup still releases the menu', async () => {
      const { root, shell } = await mount()
      vi.useFakeTimers()
      shell.fail('plugin:menu|popup', 'no pointer')
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await vi.advanceTimersByTimeAsync(2000)
      expect(shell.callsTo('plugin:resources|close')).toHaveLength(1)
    })

    test('the note list holds 30 others outside the trash, pinned first, hidden ones marked', async () => {
      const others = Array.from({ length: 45 }, (_, i) =>
        note(`o${i}`, { body: `메모 ${i}`, updatedAt: 100 + i, pinned: i === 3, hidden: i === 44, deleted: false }),
      )
      const { root, state } = await mount({ body: 'self' }, { notes: [note('n1', { body: 'self' }), ...others, note('t', { deleted: true, updatedAt: 999 })] })
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await waitFor(() => expect(state.menus).toHaveLength(1))
      const list = state.menus[0][3] as Extract<MenuItem, { kind: 'submenu' }>
      const texts = list.items.map((i) => (i.kind === 'item' ? i.text : ''))
      expect(texts).toHaveLength(30)
      expect(texts.slice(0, 3)).toEqual(['메모 3', '(숨김) 메모 44', '메모 43'])
      expect(texts.at(-1)).toBe('메모 16')
    })

    test('choosing a listed note shows it; alone in the model the list has one disabled row', async () => {
      const { root, shell, state } = await mount({ body: 'self' }, { notes: [note('n1'), note('other', { body: '다른 것', hidden: true })] })
      const list = () => state.menus.at(-1)![3] as Extract<MenuItem, { kind: 'submenu' }>
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await waitFor(() => expect(state.menus).toHaveLength(1))
      state.menuChoice = menuItemId(list().items, '(숨김) 다른 것')!
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await waitFor(() => expect(shell.argsOf('show_note')).toEqual([{ id: 'other' }]))

      unmountAll()
      const alone = await mount({ body: 'x' })
      fireEvent.contextMenu(alone.root.querySelector('.bar')!)
      await waitFor(() => expect(alone.state.menus).toHaveLength(1))
      const lone = alone.state.menus[0][3] as Extract<MenuItem, { kind: 'submenu' }>
      expect(lone.items).toEqual([{ kind: 'item', id: 'notes:none', text: '다른 메모가 없어요', enabled: false }])
    })

    test.each([
      ['항상 위에 표시', {}, { alwaysOnTop: true }, { onTop: false }],
      ['항상 위에 표시', { onTop: false }, { alwaysOnTop: true }, { onTop: true }],
      ['항상 위에 표시', {}, { alwaysOnTop: false }, { onTop: true }],
      ['목록 맨 위에 고정', {}, {}, { pinned: true }],
      ['남색', {}, {}, { color: 'navy' }],
    ])('"%s" on %j with settings %j writes %j', async (label, fields, settings, written) => {
      const { root, shell, state } = await mount(fields, { settings })
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await waitFor(() => expect(state.menus).toHaveLength(1))
      state.menuChoice = menuItemId(state.menus[0], label)!
      fireEvent.contextMenu(root.querySelector('.bar')!)
      await waitFor(() => expect(state.menus).toHaveLength(2))
      await act(() => new Promise((r) => setTimeout(r, 450)))
      expect(shell.argsOf('save_notes')[0]!.notes).toMatchObject([{ id: 'n1', ...written }])
    })

    test('commands and arrangement rows invoke the shell; the reset row is there only while expanded', async () => {
      const { root, shell, state } = await mount({ body: 'a' })
      const choose = async (label: string) => {
        const before = state.menus.length
        state.menuChoice = menuItemId(state.menus.at(-1) ?? [], label) ?? null
        fireEvent.contextMenu(root.querySelector('.bar, .panel')!)
        await waitFor(() => expect(state.menus).toHaveLength(before + 1))
        await act(() => Promise.resolve())
      }
      await choose('')
      expect(menuItemId(state.menus[0], '펼친 크기 초기화')).toBeUndefined()
      for (const label of ['이 메모 아래로 모두 붙이기', '화면 왼쪽에 정렬', '메모 모두 보이기', '설정…', '전체 노트 창 열기']) {
        await choose(label)
      }
      expect(shell.argsOf('arrange_notes')).toEqual([{ mode: 'below', anchor: 'n1' }, { mode: 'left', anchor: null }])
      expect(shell.callsTo('show_all_notes')).toHaveLength(1)
      expect(shell.callsTo('open_settings')).toHaveLength(1)
      expect(shell.callsTo('open_library')).toHaveLength(1)

      await choose('펼치기')
      await waitFor(() => expect(root.querySelector('.panel')).not.toBeNull())
      localStorage.setItem('wisplet.panel.n1', JSON.stringify({ w: 500, h: 500 }))
      await choose('')
      expect(topLevelLabels(state.menus.at(-1)!)[0]).toBe('접기')
      await choose('펼친 크기 초기화')
      expect(localStorage.getItem('wisplet.panel.n1')).toBeNull()
      expect(state.size).toEqual({ width: 360, height: 480 })
    })

    test('a right-click inside the editor or the tag field keeps the browser menu', async () => {
      const { root, state } = await mount({ body: 'a', html: '<p>a</p>' })
      await expand(root)
      await editorReady(root)
      const inEditor = fireEvent.contextMenu(root.querySelector('.ProseMirror p')!)
      const inTags = fireEvent.contextMenu(root.querySelector('.panel input')!)
      expect([inEditor, inTags]).toEqual([true, true])
      await act(() => Promise.resolve())
      expect(state.menus).toHaveLength(0)
      expect(fireEvent.contextMenu(root.querySelector('.panel-head')!)).toBe(false)
      await waitFor(() => expect(state.menus).toHaveLength(1))
    })
  })
})
