import { act, cleanup, fireEvent, render, waitFor, within } from '@testing-library/react'
import { afterEach, describe, expect, test, vi } from 'vitest'

import type { Note } from '../core'
import { note } from '../core/testing/note-builder'
import { pageModules, type SyncStatus } from '../shell/page-modules'
import { uninstallFakeIpc } from '../shell/testing/fakeIpc'
import { buildSettings } from '../sync/build-settings'
import { LibraryView } from './LibraryView'
import { FIRST_ROWS } from './list-rows'
import { installLibraryShell, savedFields } from './testing/library-shell'

const realWatch = pageModules.watchSyncStatus
// The engine's own dialog, which the view must never use: it asks in the page's modal.
const confirmDialog = vi.fn((_question?: string) => true)
window.confirm = confirmDialog

afterEach(() => {
  // The view's model saves its last changes on focus loss; saved now, they reach this test's shell
  // and storage rather than a later test's.
  act(() => void window.dispatchEvent(new Event('blur')))
  cleanup()
  uninstallFakeIpc()
  localStorage.clear()
  pageModules.watchSyncStatus = realWatch
  vi.useRealTimers()
  vi.restoreAllMocks()
  confirmDialog.mockReset()
  window.history.replaceState(null, '')
})

async function mountDesktop(notes: Note[], settings: Record<string, unknown> = {}) {
  const fake = installLibraryShell({ notes, settings })
  const view = render(<LibraryView />)
  await waitFor(() => expect(view.container.querySelector('.spinner')).toBeNull())
  return { ...fake, view, root: view.container as HTMLElement }
}

async function mountBrowser(notes: Note[]) {
  localStorage.setItem('wisplet.notes', JSON.stringify(notes))
  const view = render(<LibraryView />)
  await waitFor(() => expect(view.container.querySelector('.spinner')).toBeNull())
  return { view, root: view.container as HTMLElement }
}

/** The titles of the rows or cards on screen, in order. */
const titles = (root: HTMLElement) =>
  [...root.querySelectorAll('.card-title > span:last-child, .nl-title > span:last-child')].map((e) => e.textContent)

const button = (root: HTMLElement, name: string | RegExp) => within(root).getByRole('button', { name })
const nav = (root: HTMLElement, label: string) =>
  [...root.querySelectorAll<HTMLElement>('.sidebar .nav')].find((e) => e.textContent!.startsWith(label))!
const chip = (root: HTMLElement, tag: string) =>
  [...root.querySelectorAll<HTMLElement>('.tag-filter .chip')].find((e) => e.textContent!.startsWith(`#${tag} `))!
const cardOf = (root: HTMLElement, title: string) =>
  [...root.querySelectorAll<HTMLElement>('.card, .nl-item')].find((e) => e.textContent!.includes(title))!

const notes = [
  note('a', { body: '회의록\n둘째 줄', tags: ['일', '회의'], updatedAt: 30 }),
  note('b', { body: '장보기', tags: ['일'], updatedAt: 20 }),
  note('c', { body: '일기', tags: ['회의'], updatedAt: 10 }),
  note('t1', { body: '버린 메모', tags: ['일'], deleted: true, updatedAt: 5 }),
  note('t2', { body: '버린 둘째', deleted: true, updatedAt: 4 }),
]

describe('the lists', () => {
  test('shows the loading state until the notes arrive, then the cards with counts and tags', async () => {
    const fake = installLibraryShell({ notes })
    let release!: () => void
    fake.shell.answer('load_notes', () => new Promise((resolve) => (release = () => resolve(notes))))
    const { container } = render(<LibraryView />)
    expect(container.querySelector('.list-scroll')!.textContent).toBe('불러오는 중…')
    expect(container.querySelector('.list-scroll .spinner')).not.toBeNull()
    await act(async () => release())
    await waitFor(() => expect(titles(container)).toEqual(['회의록', '장보기', '일기']))
    expect(container.querySelector('.list-title')!.textContent).toBe('모든 노트')
    expect(nav(container, '모든 노트').textContent).toBe('모든 노트 3')
    expect(nav(container, '휴지통').textContent).toBe('휴지통 2')
    expect([...container.querySelectorAll('.tag-filter .chip')].map((c) => c.textContent)).toEqual(['#일 2', '#회의 2'])
    expect(container.querySelector('.library')!.className).toBe('library')
  })

  test('two selected tags name the list and keep only notes with both; the trash ignores them; "모든 노트" clears them', async () => {
    const { root } = await mountDesktop(notes)
    fireEvent.click(chip(root, '일'))
    fireEvent.click(chip(root, '회의'))
    expect(root.querySelector('.list-title')!.textContent).toBe('#일 #회의')
    expect(titles(root)).toEqual(['회의록'])
    expect(nav(root, '모든 노트').className).toBe('nav')

    fireEvent.click(nav(root, '휴지통'))
    expect(root.querySelector('.list-title')!.textContent).toBe('휴지통')
    expect(titles(root)).toEqual(['버린 메모', '버린 둘째'])
    expect(root.querySelectorAll('.chip.on')).toHaveLength(0)
    expect(nav(root, '휴지통').className).toBe('nav on')
    expect(root.querySelector('.fab')).toBeNull()

    fireEvent.click(nav(root, '모든 노트'))
    expect(root.querySelector('.list-title')!.textContent).toBe('모든 노트')
    expect(titles(root)).toEqual(['회의록', '장보기', '일기'])
  })

  test('the search narrows as typed and names its empty result; the empty trash and the welcome', async () => {
    const { root } = await mountDesktop(notes)
    const search = root.querySelector<HTMLInputElement>('input.search')!
    expect(search.type).toBe('search')
    expect(search.placeholder).toBe('검색')
    fireEvent.change(search, { target: { value: '장' } })
    expect(titles(root)).toEqual(['장보기'])
    fireEvent.change(search, { target: { value: '   ' } })
    // Blanks only search nothing, yet a note-less result would still be "filtered".
    expect(titles(root)).toEqual(['회의록', '장보기', '일기'])
    fireEvent.change(search, { target: { value: '없는 말' } })
    expect(root.querySelector('.list-scroll')!.textContent).toBe('조건에 맞는 노트가 없어요')
    cleanup()
    uninstallFakeIpc()

    const empty = await mountDesktop([])
    expect(empty.root.querySelector('.welcome-note')!.textContent).toBe('첫 메모를 써 보세요메모마다 색을 고르고, 체크리스트와 형광펜도 쓸 수 있어요.')
    expect(empty.root.querySelector('.welcome .link')).toBeNull()
    expect(empty.root.querySelector('.side-hint')!.textContent).toBe('노트에 태그를 달면 여기에 보여요')
    fireEvent.click(nav(empty.root, '휴지통'))
    expect(empty.root.querySelector('.list-scroll')!.textContent).toBe('휴지통이 비어 있어요')
    expect(empty.root.querySelector('.empty-trash')).toBeNull()
  })

  test('the layout toggle switches to the list, stores it, and a stored "list" opens as list', async () => {
    const { root } = await mountDesktop(notes)
    expect(root.querySelector('.cards')).not.toBeNull()
    const toggle = button(root, '목록으로 보기')
    expect(toggle.title).toBe('목록으로 보기')
    expect(toggle.querySelectorAll('rect')).toHaveLength(3)
    fireEvent.click(toggle)
    expect(localStorage.getItem('wisplet.view')).toBe('list')
    expect(root.querySelector('.note-list')).not.toBeNull()
    expect(button(root, '카드로 보기').querySelectorAll('rect')).toHaveLength(4)
    const row = cardOf(root, '회의록')
    expect(row.querySelector('.nl-preview')!.textContent).toBe('둘째 줄')
    expect(row.querySelector('.nl-title .dot')).not.toBeNull()
    cleanup()

    const again = render(<LibraryView />)
    await waitFor(() => expect(again.container.querySelector('.note-list')).not.toBeNull())
  })

  test('unreadable view storage falls back to cards', async () => {
    localStorage.setItem('wisplet.view', 'list')
    const stored = localStorage.getItem.bind(localStorage)
    vi.spyOn(localStorage, 'getItem').mockImplementation((key: string) => {
      if (key === 'wisplet.view') throw new Error('denied')
      return stored(key)
    })
    const { root } = await mountDesktop(notes)
    expect(root.querySelector('.cards')).not.toBeNull()
  })

  test('the meta line: tasks, tags, the hidden mark outside the trash, the time', async () => {
    const html = '<ul data-type="taskList"><li data-checked="true" data-type="taskItem"></li><li data-checked="true" data-type="taskItem"></li></ul>'
    const now = Date.now()
    const { root } = await mountDesktop([
      note('h', { body: '숨은 메모', html, tags: ['집'], hidden: true, updatedAt: now - 90_000 }),
      note('ht', { body: '버린 숨은', hidden: true, deleted: true, updatedAt: now }),
    ])
    const meta = cardOf(root, '숨은 메모').querySelector('.nl-meta')!
    expect([...meta.children].map((e) => `${e.className}:${e.textContent}`)).toEqual([
      'tasks done:☑ 2/2',
      'mini-tag:#집',
      'hidden-mark:숨김',
      'time:1분 전',
    ])
    fireEvent.click(nav(root, '휴지통'))
    expect(cardOf(root, '버린 숨은').querySelector('.hidden-mark')).toBeNull()
  })

  test('the times move on while the library stays open', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] })
    const now = Date.now()
    const { root } = await mountDesktop([
      note('fresh', { body: '방금 쓴 메모', updatedAt: now }),
      note('old', { body: '오래된 메모', updatedAt: now - 3 * 24 * 3_600_000 }),
    ])
    const time = (title: string) => cardOf(root, title).querySelector('.time')!
    expect([time('방금 쓴 메모').textContent, time('오래된 메모').textContent]).toEqual(['방금', '3일 전'])
    act(() => void vi.advanceTimersByTime(60_000))
    expect(time('방금 쓴 메모').textContent).toBe('1분 전')
    act(() => void vi.advanceTimersByTime(2 * 3_600_000))
    expect([time('방금 쓴 메모').textContent, time('오래된 메모').textContent]).toEqual(['2시간 전', '3일 전'])
  })
})

describe('new notes', () => {
  test('a new note keeps the selected tags, clears the search and opens in the editor column', async () => {
    const { root, shell } = await mountDesktop(notes)
    fireEvent.click(chip(root, '일'))
    fireEvent.change(root.querySelector('input.search')!, { target: { value: '회의' } })
    const create = button(root, '+ 새 노트')
    expect(create.title).toBe('새 노트 (Ctrl+N)')
    fireEvent.click(create)
    await waitFor(() => expect(root.querySelector('.editor-col')).not.toBeNull())
    expect(shell.argsOf('new_note')).toEqual([{ tags: ['일'], open: false }])
    expect(root.querySelector<HTMLInputElement>('input.search')!.value).toBe('')
    expect(root.querySelector('.library')!.className).toBe('library has-selection')
    expect(root.querySelector('.card.sel')!.textContent).toContain('새 노트')
  })

  test('a new note that cannot be made says so in the error line; the next one made clears it', async () => {
    const { root, shell, state } = await mountDesktop(notes)
    shell.fail('new_note', 'disk full')
    fireEvent.click(button(root, '+ 새 노트'))
    await waitFor(() => expect(root.querySelector('.error')?.textContent).toContain('disk full'))
    expect(root.querySelector('.editor-col')).toBeNull()
    shell.answer('new_note', () => {
      state.notes.unshift(note('fresh', { body: '', updatedAt: 99 }))
      queueMicrotask(() => shell.send('notes-changed'))
      return 'fresh'
    })
    fireEvent.click(button(root, '+ 새 노트'))
    await waitFor(() => expect(root.querySelector('.editor-col')).not.toBeNull())
    expect(root.querySelector('.error')).toBeNull()
  })

  test('Ctrl+N anywhere in the window makes a note and keeps the key from the page', async () => {
    const { shell } = await mountDesktop(notes)
    const event = new KeyboardEvent('keydown', { key: 'N', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true })
    act(() => void document.body.dispatchEvent(event))
    expect(event.defaultPrevented).toBe(true)
    await waitFor(() => expect(shell.callsTo('new_note')).toHaveLength(1))
    act(() => void document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'n', bubbles: true })))
    expect(shell.callsTo('new_note')).toHaveLength(1)
  })

  test('in a plain browser the note is made here, with the tags, and saved', async () => {
    const { root } = await mountBrowser(notes)
    fireEvent.click(chip(root, '회의'))
    fireEvent.click(button(root, '새 노트'))
    await waitFor(() => expect(root.querySelector('.editor-col')).not.toBeNull())
    await waitFor(() => expect(JSON.parse(localStorage.getItem('wisplet.notes')!)).toHaveLength(6))
    const made = JSON.parse(localStorage.getItem('wisplet.notes')!).find((n: Note) => !notes.some((o) => o.id === n.id))
    expect(made.tags).toEqual(['회의'])
    expect(window.history.state).toEqual({ wispletNote: made.id })
  })
})

describe('colours', () => {
  test('notes without a colour of their own take the default colour, also when the settings arrive late or change', async () => {
    const coloured = [note('own', { body: '파란 메모', color: 'blue', updatedAt: 2 }), note('plain', { body: '색 없는 메모', updatedAt: 1 })]
    const fake = installLibraryShell({ notes: coloured })
    let release!: () => void
    fake.shell.answer('load_settings', () => new Promise((resolve) => (release = () => resolve({ defaultColor: 'pink' }))))
    const { container } = render(<LibraryView />)
    await waitFor(() => expect(titles(container)).toEqual(['파란 메모', '색 없는 메모']))
    const cardColour = (title: string) => cardOf(container, title).style.getPropertyValue('--card')
    await act(async () => release())
    await waitFor(() => expect(cardColour('색 없는 메모')).toBe('#f28bb1'))
    act(() => fake.shell.send('settings-changed', { defaultColor: 'navy' }))
    await waitFor(() => expect(cardColour('색 없는 메모')).toBe('#262b36'))
    expect(cardColour('파란 메모')).toBe('#7fb2f0')
    fireEvent.click(button(container, '목록으로 보기'))
    expect((cardOf(container, '색 없는 메모').querySelector('.dot') as HTMLElement).style.background).toBe('#262b36')
  })
})

describe('the editor column', () => {
  async function openNote(root: HTMLElement, title: string) {
    fireEvent.click(cardOf(root, title))
    await waitFor(() => expect(root.querySelector('.editor-col')).not.toBeNull())
  }

  test('desktop header: close, "메모 띄우기" shows the bar, the menu with its five entries', async () => {
    const { root, shell } = await mountDesktop(notes)
    await openNote(root, '장보기')
    const head = root.querySelector<HTMLElement>('.editor-head')!
    expect(button(head, '닫기').textContent).toBe('✕')
    fireEvent.click(button(head, '메모 띄우기'))
    expect(shell.argsOf('show_note')).toEqual([{ id: 'b' }])
    expect(button(head, '메모 띄우기').title).toBe('이 메모를 화면에 펼쳐서 띄워요')

    const more = button(head, '더 보기')
    expect(more.getAttribute('aria-expanded')).toBe('false')
    fireEvent.click(more)
    expect(more.getAttribute('aria-expanded')).toBe('true')
    const menu = root.querySelector<HTMLElement>('.more-menu')!
    expect(menu.querySelector('.more-label')!.textContent).toBe('색상')
    expect(menu.querySelectorAll('.color-picker .swatch')).toHaveLength(8)
    expect([...menu.querySelectorAll('[role=menuitem]')].map((e) => e.textContent)).toEqual([
      '맨 위에 고정',
      '✓ 항상 위에 표시',
      'PC 화면에서 숨기기',
      '휴지통으로',
    ])
    // A colour keeps the menu open; the other entries close it.
    fireEvent.click(within(menu).getByRole('radio', { name: '파랑' }))
    expect(root.querySelector('.more-menu')).not.toBeNull()
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'PC 화면에서 숨기기' }))
    expect(root.querySelector('.more-menu')).toBeNull()
    await waitFor(() => expect(savedFields(shell, 'b').at(-1)).toMatchObject({ hidden: true, color: 'blue' }))
    fireEvent.click(more)
    expect(within(root.querySelector<HTMLElement>('.more-menu')!).queryByRole('menuitem', { name: 'PC 화면에서 숨기기' })).toBeNull()
    fireEvent.click(root.querySelector('.menu-backdrop')!)
    expect(root.querySelector('.more-menu')).toBeNull()
    fireEvent.click(button(head, '닫기'))
    expect(root.querySelector('.editor-col')).toBeNull()
  })

  test('"항상 위에 표시" on a note without onTop while the setting is off: no check, and it sets onTop true', async () => {
    const { root, shell } = await mountDesktop(notes, { alwaysOnTop: false })
    await openNote(root, '장보기')
    fireEvent.click(button(root, '더 보기'))
    const entry = within(root.querySelector<HTMLElement>('.more-menu')!).getByRole('menuitem', { name: '항상 위에 표시' })
    fireEvent.click(entry)
    await waitFor(() => expect(savedFields(shell, 'b').at(-1)?.onTop).toBe(true))
  })

  test('pinning from the menu shows its toast and moves the note to the top; unpinning says so', async () => {
    const { root } = await mountDesktop(notes)
    await openNote(root, '일기')
    fireEvent.click(button(root, '더 보기'))
    fireEvent.click(within(root).getByRole('menuitem', { name: '맨 위에 고정' }))
    expect(root.querySelector('.toast')!.textContent).toBe('맨 위에 고정했어요')
    expect(root.querySelector('.toast button')).toBeNull()
    expect(titles(root)[0]).toBe('일기')
    expect(cardOf(root, '일기').querySelector('.pin-label')!.textContent).toBe('고정')
    fireEvent.click(button(root, '더 보기'))
    fireEvent.click(within(root).getByRole('menuitem', { name: '고정 풀기' }))
    expect(root.querySelector('.toast')!.textContent).toBe('고정을 풀었어요')
  })

  test('a trashed open note leaves the editor; undo brings it back; restored from the trash it leaves that editor too', async () => {
    const { root, shell } = await mountDesktop(notes)
    await openNote(root, '장보기')
    fireEvent.click(button(root, '더 보기'))
    fireEvent.click(within(root).getByRole('menuitem', { name: '휴지통으로' }))
    expect(root.querySelector('.editor-col')).toBeNull()
    expect(titles(root)).toEqual(['회의록', '일기'])
    const toast = root.querySelector<HTMLElement>('.toast')!
    expect(toast.getAttribute('role')).toBe('status')
    expect(toast.textContent).toBe('휴지통으로 옮겼어요되돌리기')
    fireEvent.click(button(toast, '되돌리기'))
    expect(root.querySelector('.toast')).toBeNull()
    // Restoring is a change like any other, so the note now counts as the latest.
    expect(titles(root)).toEqual(['장보기', '회의록', '일기'])

    fireEvent.click(nav(root, '휴지통'))
    await openNote(root, '버린 메모')
    const head = root.querySelector<HTMLElement>('.editor-head')!
    expect(within(head).queryByRole('button', { name: '메모 띄우기' })).toBeNull()
    expect(within(head).queryByRole('button', { name: '더 보기' })).toBeNull()
    fireEvent.click(button(head, '복원'))
    expect(root.querySelector('.editor-col')).toBeNull()
    await waitFor(() => expect(savedFields(shell, 't1').at(-1)?.deleted).toBe(false))
  })

  /** The page's own question, by its text. */
  const question = (root: HTMLElement, text: string) => within(root).getByRole('alertdialog', { name: text })
  const key = (target: Element, name: string) => fireEvent.keyDown(target, { key: name, bubbles: true })

  test('"영구 삭제" asks in the page\'s modal; Escape and "취소" change nothing, Enter purges and closes the editor', async () => {
    const { root, shell } = await mountDesktop(notes)
    // What the bars kept for the notes: the purged one's goes with it, the others' stay.
    const kept = ['wisplet.pos.t2', 'wisplet.panel.t2', 'wisplet.pos.t1', 'wisplet.panel.a']
    for (const key of kept) localStorage.setItem(key, '{}')
    const stillKept = () => kept.filter((key) => localStorage.getItem(key) !== null)
    fireEvent.click(nav(root, '휴지통'))
    await openNote(root, '버린 둘째')
    fireEvent.click(button(root, '영구 삭제'))
    const asked = question(root, '이 노트를 영구 삭제할까요?')
    expect(asked.textContent).toBe('이 노트를 영구 삭제할까요?취소영구 삭제')
    // The button that says yes has the focus.
    expect(document.activeElement).toBe(within(asked).getByRole('button', { name: '영구 삭제' }))
    key(document.activeElement!, 'Escape')
    expect(root.querySelector('[role=alertdialog]')).toBeNull()
    fireEvent.click(button(root, '영구 삭제'))
    fireEvent.click(within(question(root, '이 노트를 영구 삭제할까요?')).getByRole('button', { name: '취소' }))
    expect(root.querySelector('[role=alertdialog]')).toBeNull()
    expect(root.querySelector('.editor-col')).not.toBeNull()
    expect(titles(root)).toEqual(['버린 메모', '버린 둘째'])
    expect(stillKept()).toEqual(kept)

    fireEvent.click(button(root, '영구 삭제'))
    key(document.activeElement!, 'Enter')
    expect(root.querySelector('[role=alertdialog]')).toBeNull()
    expect(root.querySelector('.editor-col')).toBeNull()
    expect(titles(root)).toEqual(['버린 메모'])
    await waitFor(() => expect(savedFields(shell, 't2').at(-1)).toMatchObject({ purged: true, body: '', html: '', tags: [] }))
    expect(stillKept()).toEqual(['wisplet.pos.t1', 'wisplet.panel.a'])
    expect(confirmDialog).not.toHaveBeenCalled()
  })

  test('empty trash asks with the number of notes and purges each; the backdrop cancels; Enter on "취소" cancels', async () => {
    const { root, shell } = await mountDesktop([...notes, note('t3', { body: '셋째', deleted: true })])
    for (const id of ['t1', 't3', 'a']) localStorage.setItem(`wisplet.pos.${id}`, '{}')
    fireEvent.click(nav(root, '휴지통'))
    const text = '휴지통의 노트 3개를 영구 삭제할까요? 되돌릴 수 없어요.'
    fireEvent.click(button(root, '휴지통 비우기'))
    fireEvent.click(root.querySelector('.modal-backdrop')!)
    expect(root.querySelector('[role=alertdialog]')).toBeNull()
    fireEvent.click(button(root, '휴지통 비우기'))
    // Enter on "취소" is that button's own click, never a yes.
    key(within(question(root, text)).getByRole('button', { name: '취소' }), 'Enter')
    expect(root.querySelector('[role=alertdialog]')).not.toBeNull()
    fireEvent.click(within(question(root, text)).getByRole('button', { name: '취소' }))
    expect(titles(root)).toHaveLength(3)

    fireEvent.click(button(root, '휴지통 비우기'))
    fireEvent.click(within(question(root, text)).getByRole('button', { name: '휴지통 비우기' }))
    expect(root.querySelector('.toast')!.textContent).toBe('휴지통을 비웠어요')
    expect(root.querySelector('.list-scroll')!.textContent).toBe('휴지통이 비어 있어요')
    expect(root.querySelector('.empty-trash')).toBeNull()
    await waitFor(() => expect(['t1', 't2', 't3'].map((id) => savedFields(shell, id).at(-1)?.purged)).toEqual([true, true, true]))
    expect(['t1', 't3', 'a'].filter((id) => localStorage.getItem(`wisplet.pos.${id}`) !== null)).toEqual(['a'])
    expect(confirmDialog).not.toHaveBeenCalled()
  })

  test('a second toast within 4 s replaces the first and stays its own 4 s', async () => {
    const { root } = await mountDesktop(notes)
    await openNote(root, '일기')
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    fireEvent.click(button(root, '더 보기'))
    fireEvent.click(within(root).getByRole('menuitem', { name: '맨 위에 고정' }))
    act(() => void vi.advanceTimersByTime(3000))
    fireEvent.click(button(root, '더 보기'))
    fireEvent.click(within(root).getByRole('menuitem', { name: '휴지통으로' }))
    act(() => void vi.advanceTimersByTime(3999))
    expect(root.querySelector('.toast')!.textContent).toBe('휴지통으로 옮겼어요되돌리기')
    act(() => void vi.advanceTimersByTime(1))
    expect(root.querySelector('.toast')).toBeNull()
  })

  test('a failed save shows the model\'s error text above the list and keeps the edit', async () => {
    const { root, shell } = await mountDesktop(notes)
    shell.fail('save_notes', 'notes.json is unreadable: expected value at line 1 column 1')
    await openNote(root, '일기')
    fireEvent.click(button(root, '더 보기'))
    fireEvent.click(within(root).getByRole('menuitem', { name: '맨 위에 고정' }))
    await waitFor(() => expect(root.querySelector('.list-col > .error')?.textContent).toBe('notes.json is unreadable: expected value at line 1 column 1'))
    expect(cardOf(root, '일기').querySelector('.pin-label')).not.toBeNull()
  })

  test('a failed load shows its text and the list stays usable', async () => {
    const fake = installLibraryShell()
    fake.shell.fail('load_notes', 'notes.json is unreadable: nested deeper than 512 levels at byte 513')
    const { container } = render(<LibraryView />)
    await waitFor(() => expect(container.querySelector('.error')?.textContent).toBe('notes.json is unreadable: nested deeper than 512 levels at byte 513'))
    expect(container.querySelector('.welcome')).not.toBeNull()
  })
})

describe('swiping rows on a touch screen', () => {
  function touchScreen(coarse = true) {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) =>
        ({ matches: coarse && query === '(pointer: coarse)', media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
    )
  }

  function swipe(row: HTMLElement, pointerType: string, path: Array<[number, number]>) {
    const [[x0, y0], ...rest] = path
    fireEvent.pointerDown(row, { pointerType, clientX: x0, clientY: y0, pointerId: 1 })
    for (const [x, y] of rest) fireEvent.pointerMove(row, { pointerType, clientX: x, clientY: y, pointerId: 1 })
    fireEvent.pointerUp(row, { pointerType, clientX: rest.at(-1)![0], clientY: rest.at(-1)![1], pointerId: 1 })
    fireEvent.click(row)
  }

  // The last column: whether the click that ends the gesture opens the note. A swipe, even one
  // too short to act, swallows it; a gesture that never became a swipe is a click.
  test.each([
    ['79 px to the left does nothing', 'touch', [[200, 50], [180, 50], [121, 50]], null, false],
    ['80 px to the left trashes it', 'touch', [[200, 50], [180, 50], [120, 50]], '휴지통으로 옮겼어요되돌리기', false],
    ['80 px to the right pins it', 'touch', [[200, 50], [220, 50], [280, 50]], '맨 위에 고정했어요', false],
    ['13 px down before 13 across never swipes', 'touch', [[200, 50], [195, 63], [100, 63]], null, true],
    ['a mouse never swipes', 'mouse', [[200, 50], [180, 50], [100, 50]], null, true],
    ['a pen never swipes', 'pen', [[200, 50], [180, 50], [100, 50]], null, true],
  ] as const)('%s', async (_name, pointerType, path, toast, opens) => {
    touchScreen()
    const { root } = await mountDesktop(notes)
    const row = cardOf(root, '장보기')
    expect(row.parentElement!.classList.contains('swipe-wrap')).toBe(true)
    swipe(row, pointerType, path as unknown as Array<[number, number]>)
    expect(root.querySelector('.toast')?.textContent ?? null).toBe(toast)
    expect(root.querySelector('.editor-col') !== null).toBe(opens)
  })

  test('the undo of a swipe to the trash restores the note; the backgrounds name the actions', async () => {
    touchScreen()
    const { root } = await mountDesktop(notes)
    const wrap = cardOf(root, '장보기').parentElement!
    expect([...wrap.querySelectorAll('.swipe-bg')].map((e) => `${e.className}:${e.textContent}`)).toEqual([
      'swipe-bg left:휴지통',
      'swipe-bg right:고정',
    ])
    fireEvent.pointerDown(cardOf(root, '장보기'), { pointerType: 'touch', clientX: 200, clientY: 50 })
    fireEvent.pointerMove(cardOf(root, '장보기'), { pointerType: 'touch', clientX: 150, clientY: 52 })
    expect(wrap.className).toBe('swipe-wrap to-left')
    expect(cardOf(root, '장보기').style.transform).toBe('translateX(-50px)')
    fireEvent.pointerMove(cardOf(root, '장보기'), { pointerType: 'touch', clientX: 100, clientY: 52 })
    fireEvent.pointerUp(cardOf(root, '장보기'), { pointerType: 'touch', clientX: 100, clientY: 52 })
    expect(titles(root)).toEqual(['회의록', '일기'])
    fireEvent.click(button(root, '되돌리기'))
    expect(titles(root)).toEqual(['장보기', '회의록', '일기'])
  })

  test('a swipe whose click never arrives does not swallow the next tap', async () => {
    touchScreen()
    const { root } = await mountDesktop(notes)
    const row = cardOf(root, '장보기')
    fireEvent.pointerDown(row, { pointerType: 'touch', clientX: 200, clientY: 50 })
    fireEvent.pointerMove(row, { pointerType: 'touch', clientX: 160, clientY: 50 })
    fireEvent.pointerUp(row, { pointerType: 'touch', clientX: 160, clientY: 50 })
    swipe(row, 'touch', [[200, 50], [202, 51]])
    expect(root.querySelector('.editor-col')).not.toBeNull()
  })

  test('rows do not swipe in the trash, nor without a touch screen', async () => {
    touchScreen()
    const { root } = await mountDesktop(notes)
    fireEvent.click(nav(root, '휴지통'))
    expect(root.querySelector('.swipe-wrap')).toBeNull()
    cleanup()
    uninstallFakeIpc()
    vi.restoreAllMocks()
    touchScreen(false)
    const desk = await mountDesktop(notes)
    expect(desk.root.querySelector('.swipe-wrap')).toBeNull()
  })
})

describe('the sidebar and the sync status', () => {
  const signedIn = (state: SyncStatus['state'], error: string | null = null): SyncStatus => ({
    configured: true,
    user: { id: 'u1', email: 'me@example.com' },
    state,
    lastSync: null,
    error,
  })

  test.each([
    ['not configured', { configured: false, user: null, state: 'idle', lastSync: null, error: null }, null, null],
    ['signed out', { configured: true, user: null, state: 'idle', lastSync: null, error: null }, ['out', '로그인', '로그인하고 동기화'], ['out', '로그인하고 동기화', null]],
    ['syncing', signedIn('syncing'), ['syncing', '동기화 중', 'me@example.com'], ['syncing', 'me@example.com', null]],
    ['offline', signedIn('offline'), ['offline', '오프라인', 'me@example.com'], ['offline', 'me@example.com', null]],
    ['failing', signedIn('error', 'JWT expired'), ['error', '동기화 오류', 'JWT expired'], ['error', 'me@example.com', 'JWT expired']],
    ['idle', signedIn('idle'), ['idle', '동기화됨', 'me@example.com'], ['idle', 'me@example.com', null]],
  ] as const)('%s: badge %j, sync line %j', async (_name, status, badge, line) => {
    pageModules.watchSyncStatus = (callback) => {
      callback(status as SyncStatus)
      return () => {}
    }
    const { root, shell } = await mountDesktop([])
    const shownBadge = root.querySelector<HTMLElement>('.sync-badge')
    const shownLine = root.querySelector<HTMLElement>('.sync-line')
    if (badge === null) {
      expect(shownBadge).toBeNull()
      expect(shownLine).toBeNull()
      return
    }
    expect([shownBadge!.className, shownBadge!.querySelector('.sync-dot')!.className, shownBadge!.textContent, shownBadge!.title]).toEqual([
      `sync-badge ${badge[0]}`,
      `sync-dot ${badge[0]}`,
      badge[1],
      badge[2],
    ])
    expect([shownLine!.querySelector('.sync-dot')!.className, shownLine!.textContent, shownLine!.getAttribute('title')]).toEqual([
      `sync-dot ${line![0]}`,
      line![1],
      line![2],
    ])
    // The welcome offers sign-in only while nobody is signed in.
    expect(root.querySelector('.welcome .link')?.textContent ?? null).toBe(
      status.user === null ? '다른 기기에서 쓴 메모가 있다면 로그인하세요' : null,
    )
    // On the desktop the account lives in the settings window.
    fireEvent.click(shownBadge!)
    expect(shell.callsTo('open_settings')).toHaveLength(1)
    expect(root.querySelector('.modal')).toBeNull()
  })

  test('desktop: "설정" opens the settings window; a plain browser links to the download address the build names, if any', async () => {
    const { root, shell } = await mountDesktop([])
    fireEvent.click(button(root, '설정'))
    expect(shell.callsTo('open_settings')).toHaveLength(1)
    expect(root.querySelector('a.nav')).toBeNull()
    cleanup()
    uninstallFakeIpc()
    const web = await mountBrowser([])
    expect(web.root.querySelector('.side-bottom a')).toBeNull()
    expect(within(web.root).queryByRole('button', { name: '설정' })).toBeNull()
    cleanup()
    buildSettings.downloadUrl = 'https://wisplet.example/download/'
    try {
      const named = await mountBrowser([])
      const link = named.root.querySelector<HTMLAnchorElement>('.side-bottom a.nav')!
      expect([link.textContent, link.getAttribute('href')]).toEqual(['Windows 앱 받기', 'https://wisplet.example/download/'])
    } finally {
      buildSettings.downloadUrl = ''
    }
  })

  test('a plain browser shows the account in a dialog that closes from its button and its backdrop only', async () => {
    pageModules.watchSyncStatus = (callback) => {
      callback({ configured: true, user: null, state: 'idle', lastSync: null, error: null })
      return () => {}
    }
    const { root } = await mountBrowser([])
    fireEvent.click(root.querySelector('.sync-badge')!)
    const dialog = root.querySelector<HTMLElement>('.modal')!
    expect(dialog.getAttribute('role')).toBe('dialog')
    expect(dialog.querySelector('.modal-head h2')!.textContent).toBe('계정 · 동기화')
    fireEvent.click(dialog)
    expect(root.querySelector('.modal')).not.toBeNull()
    fireEvent.click(root.querySelector('.modal-backdrop')!)
    expect(root.querySelector('.modal')).toBeNull()
    fireEvent.click(root.querySelector('.sync-line')!)
    fireEvent.click(button(root.querySelector<HTMLElement>('.modal')!, '닫기'))
    expect(root.querySelector('.modal')).toBeNull()
  })
})

describe('browser history', () => {
  test('opening a note pushes an entry, another replaces it, and back returns to the list', async () => {
    const { root } = await mountBrowser(notes)
    const before = window.history.length
    fireEvent.click(cardOf(root, '회의록'))
    expect(window.history.state).toEqual({ wispletNote: 'a' })
    fireEvent.click(cardOf(root, '장보기'))
    expect(window.history.state).toEqual({ wispletNote: 'b' })
    expect(window.history.length).toBe(before + 1)
    // The close button steps back; the history handler then clears the selection.
    act(() => {
      window.history.back()
    })
    await waitFor(() => expect(root.querySelector('.editor-col')).toBeNull())
  })

  test('the drawer is an entry of its own, above the open note', async () => {
    const { root } = await mountBrowser(notes)
    fireEvent.click(cardOf(root, '회의록'))
    fireEvent.click(button(root, '메뉴'))
    expect(window.history.state).toEqual({ wispletDrawer: true })
    expect(root.querySelector('.library')!.className).toBe('library has-selection drawer-open')
    fireEvent.click(root.querySelector('.drawer-backdrop')!)
    await waitFor(() => expect(root.querySelector('.library')!.className).toBe('library has-selection'))
    fireEvent.click(button(root, '닫기'))
    await waitFor(() => expect(root.querySelector('.library')!.className).toBe('library'))
  })

  test('a history step sets selection and drawer from its state', async () => {
    const { root } = await mountBrowser(notes)
    for (const [state, className] of [
      [{ wispletNote: 'c' }, 'library has-selection'],
      [{ wispletDrawer: true }, 'library drawer-open'],
      [null, 'library'],
    ] as const) {
      act(() => void window.dispatchEvent(new PopStateEvent('popstate', { state })))
      expect(root.querySelector('.library')!.className).toBe(className)
    }
  })
})

describe('notes of any shape', () => {
  test('a card keeps the spaces of a body only when collapsing them would show', async () => {
    const { root } = await mountDesktop([
      note('a', { body: '표\n이름  값\n다음', updatedAt: 2 }),
      note('b', { body: '줄\n둘째 줄\n셋째', updatedAt: 1 }),
    ])
    const bodyOf = (title: string) => cardOf(root, title).querySelector('.card-body')!
    expect(bodyOf('표').className).toBe('card-body spaced')
    expect(bodyOf('표').textContent).toBe('이름  값\n다음')
    expect(bodyOf('줄').className).toBe('card-body')
  })

  test('wrong-typed fields, a 1 MB note, markup in tags and a search of pattern characters render as text', async () => {
    const big = `큰 메모\n${'가나다라 '.repeat(200_000)}`
    const odd = [
      { id: 'x1', deleted: false, updatedAt: '어제' },
      { id: 'x2', body: 42, html: 7, tags: 'not a list', deleted: false, pinned: 'yes' },
      { id: 'x3', body: '<img src=x onerror="window.hacked=1">', tags: ['<b>굵게</b>', 5, null], deleted: false, updatedAt: 3 },
      { id: 'x4', body: big, tags: ['.*'], deleted: false, updatedAt: 2 },
    ] as unknown as Note[]
    const { root } = await mountDesktop(odd)
    expect(titles(root)).toEqual(['<img src=x onerror="window.hacked=1">', '큰 메모', '새 노트', '새 노트'])
    expect(root.querySelector('img')).toBeNull()
    expect(root.querySelector('b')).toBeNull()
    expect(chip(root, '<b>굵게</b>').textContent).toBe('#<b>굵게</b> 1')
    expect(cardOf(root, '큰 메모').querySelector('.card-body')!.textContent!.length).toBe(280)
    for (const text of ['.*', '(', '[', '\\', '+?']) {
      fireEvent.change(root.querySelector('input.search')!, { target: { value: text } })
      expect(titles(root)).toEqual(text === '.*' ? ['큰 메모'] : [])
    }
    fireEvent.change(root.querySelector('input.search')!, { target: { value: '' } })
    fireEvent.click(cardOf(root, '<img src=x'))
    await waitFor(() => expect(root.querySelector('.editor-col .tag-input')).not.toBeNull())
    expect([...root.querySelectorAll('.tag-input .chip')].map((c) => c.textContent)).toEqual(['#<b>굵게</b>×'])
    expect((window as { hacked?: number }).hacked).toBeUndefined()
  })

  test('a note without a "deleted" key is one of all notes: counted, listed, searched, tagged, not in the trash', async () => {
    const { deleted: _absent, ...unflagged } = note('u', { body: '키 없는 메모', tags: ['밖'], updatedAt: 50 })
    const { root } = await mountDesktop([unflagged as Note, ...notes])
    expect(nav(root, '모든 노트').textContent).toBe('모든 노트 4')
    expect(nav(root, '휴지통').textContent).toBe('휴지통 2')
    expect(titles(root)).toEqual(['키 없는 메모', '회의록', '장보기', '일기'])
    fireEvent.change(root.querySelector('input.search')!, { target: { value: '키 없는' } })
    expect(titles(root)).toEqual(['키 없는 메모'])
    fireEvent.change(root.querySelector('input.search')!, { target: { value: '' } })
    fireEvent.click(chip(root, '밖'))
    expect(titles(root)).toEqual(['키 없는 메모'])
    fireEvent.click(nav(root, '휴지통'))
    expect(titles(root)).toEqual(['버린 메모', '버린 둘째'])
  })
})

describe('a large library', () => {
  test('draws its first rows before the whole list; counts, tags, search and the trash wait for it', async () => {
    // Sixty listed notes, newest first, and one in the trash; the one tag is past the first rows.
    const listed = Array.from({ length: 60 }, (_, i) =>
      note(`n${i}`, { body: `메모 ${i}`, updatedAt: 1000 - i, tags: i === 55 ? ['늦은'] : [] }),
    )
    const { shell, state } = installLibraryShell({ notes: [...listed, note('t', { body: '버린 메모', deleted: true })] })
    let sendWhole!: () => void
    const whole = new Promise<void>((resolve) => (sendWhole = resolve))
    shell.answer('load_notes', async (args) => {
      if (typeof args?.first === 'number') return { head: structuredClone(listed.slice(0, args.first)) }
      await whole
      return structuredClone(state.notes)
    })
    const root = render(<LibraryView />).container as HTMLElement
    await waitFor(() => expect(titles(root)).toHaveLength(FIRST_ROWS))
    expect(titles(root).slice(0, 2)).toEqual(['메모 0', '메모 1'])
    expect(nav(root, '모든 노트').textContent).toBe('모든 노트 ')
    expect(nav(root, '휴지통').textContent).toBe('휴지통 ')
    expect(root.querySelector('.tag-filter, .side-hint')).toBeNull()
    // A search or the trash over the first rows only would be a wrong list: they show the loading.
    const search = root.querySelector<HTMLInputElement>('input.search')!
    fireEvent.change(search, { target: { value: '메모 5' } })
    expect(root.querySelector('.list-scroll .spinner')).not.toBeNull()
    fireEvent.change(search, { target: { value: '' } })
    fireEvent.click(nav(root, '휴지통'))
    expect(root.querySelector('.list-scroll .spinner')).not.toBeNull()
    expect(root.querySelector('.empty-trash')).toBeNull()
    fireEvent.click(nav(root, '모든 노트'))
    // A change of a shown note made meanwhile outlives the whole list's arrival.
    fireEvent.click(cardOf(root, '메모 3'))
    await waitFor(() => expect(root.querySelector('.editor-col')).not.toBeNull())
    fireEvent.click(button(root, '더 보기'))
    fireEvent.click(within(root).getByRole('menuitem', { name: '맨 위에 고정' }))
    expect(titles(root)[0]).toBe('메모 3')

    sendWhole()
    await waitFor(() => expect(nav(root, '모든 노트').textContent).toBe('모든 노트 60'))
    expect(nav(root, '휴지통').textContent).toBe('휴지통 1')
    expect(chip(root, '늦은').textContent).toBe('#늦은 1')
    expect(titles(root).slice(0, 3)).toEqual(['메모 3', '메모 0', '메모 1'])
    fireEvent.change(search, { target: { value: '메모 5' } })
    expect(titles(root)).toEqual(['메모 5', ...Array.from({ length: 10 }, (_, i) => `메모 ${50 + i}`)])
    expect(shell.argsOf('load_notes')).toEqual([{ first: FIRST_ROWS }, undefined])
  })
})
