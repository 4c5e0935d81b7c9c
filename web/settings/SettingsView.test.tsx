import { act, cleanup, fireEvent, render, waitFor, within } from '@testing-library/react'
import { afterEach, describe, expect, test } from 'vitest'

import { installFakeIpc, uninstallFakeIpc, type FakeIpc } from '../shell/testing/fakeIpc'
import { SettingsView } from './SettingsView'

afterEach(() => {
  cleanup()
  uninstallFakeIpc()
})

const stored = { barSize: 'small', panelSize: 'medium', defaultColor: 'yellow', alwaysOnTop: true, fontSize: 14, arrangeOrder: 'recent', snap: true }

async function mount(settings: Record<string, unknown> = stored, prepare: (shell: FakeIpc) => void = () => {}) {
  const shell = installFakeIpc('settings')
  shell.answer('load_settings', () => settings).answer('plugin:autostart|is_enabled', () => false)
  prepare(shell)
  const view = render(<SettingsView />)
  await waitFor(() => expect(view.container.querySelector('.settings')).not.toBeNull())
  return { shell, root: view.container as HTMLElement }
}

const field = (root: HTMLElement, label: string) =>
  [...root.querySelectorAll<HTMLElement>('.field')].find((f) => f.firstElementChild!.textContent === label)!
const row = (root: HTMLElement, label: string) =>
  [...root.querySelectorAll<HTMLElement>('.row')].find((r) => r.textContent!.startsWith(label))!
const loginBox = (root: HTMLElement) => row(root, '로그인 시 자동 실행').querySelector('input')!
const marked = (root: HTMLElement, label: string) => [...field(root, label).querySelectorAll('.seg button.on')].map((b) => b.textContent)
const savedRecords = (shell: FakeIpc) => shell.argsOf('save_settings').map((args) => args?.settings)

describe('the settings view', () => {
  test('renders nothing until the settings have loaded', async () => {
    const shell = installFakeIpc('settings')
    let release!: () => void
    shell.answer('load_settings', () => new Promise((resolve) => (release = () => resolve(stored))))
    const { container } = render(<SettingsView />)
    await act(async () => {})
    expect(container.innerHTML).toBe('')
    await act(async () => release())
    expect(container.querySelector('.settings')).not.toBeNull()
  })

  test('sections, rows and fields in their order, with the current values marked', async () => {
    const { root } = await mount({ ...stored, barSize: 'medium', fontSize: 16, arrangeOrder: 'color', defaultColor: 'navy' })
    expect(root.querySelector('h1')!.textContent).toBe('설정')
    expect([...root.querySelectorAll('section > h2')].map((h) => h.textContent)).toEqual(['계정 · 동기화', '일반', '메모 모양', '정렬'])
    expect([...root.querySelectorAll('.field')].map((f) => [f.firstElementChild!.textContent, [...f.querySelectorAll('.seg button')].map((b) => b.textContent).join('|')])).toEqual([
      ['접었을 때', '아주 작은 정사각형|작은 정사각형|작은 막대|보통 막대'],
      ['펼쳤을 때', '작게|보통|크게'],
      ['글자 크기', '12|13|14|16|18'],
      ['기본 색상', ''],
      ['정렬 순서', '최근 수정순|만든 순서|제목순|색상순'],
    ])
    expect([...root.querySelectorAll('.row')].map((r) => r.textContent)).toEqual([
      '로그인 시 자동 실행',
      '메모를 항상 다른 창 위에 표시 (기본값)메모마다 우클릭 메뉴에서 따로 바꿀 수 있어요.',
      '드래그하면 근처 메모에 자석처럼 붙이기',
    ])
    expect(field(root, '기본 색상').querySelector('small')!.textContent).toBe('색을 따로 고르지 않은 메모에 적용돼요.')
    expect(field(root, '정렬 순서').querySelector('small')!.textContent).toBe('고정한 메모가 항상 먼저 와요.')
    expect([marked(root, '접었을 때'), marked(root, '펼쳤을 때'), marked(root, '글자 크기'), marked(root, '정렬 순서')]).toEqual([
      ['보통 막대'],
      ['보통'],
      ['16'],
      ['색상순'],
    ])
    const swatches = [...field(root, '기본 색상').querySelectorAll<HTMLElement>('.swatch')]
    expect(swatches.map((s) => s.title)).toEqual(['노랑', '주황', '분홍', '보라', '파랑', '초록', '회색', '남색'])
    expect(swatches.filter((s) => s.classList.contains('on')).map((s) => s.className)).toEqual(['swatch big on'])
    expect(swatches[0].style.background).toBe('#fbe27a')
  })

  test.each([
    ['a stored font size of "14" as text', { fontSize: '14' }, '글자 크기', []],
    ['a font size outside the five', { fontSize: 15 }, '글자 크기', []],
    ['an unknown bar size', { barSize: 'huge' }, '접었을 때', []],
  ])('%s marks no button', async (_name, patch, label, expected) => {
    const { root } = await mount({ ...stored, ...patch })
    expect(marked(root, label)).toEqual(expected)
  })

  test('every click saves the whole record, the current value included; checkboxes save their state', async () => {
    const { root, shell } = await mount({ ...stored, extra: 'kept' })
    // One click at a time, each waiting for its save: saves made together are merged into one.
    const clickAndSave = async (element: HTMLElement) => {
      const before = shell.callsTo('save_settings').length
      fireEvent.click(element)
      await waitFor(() => expect(shell.callsTo('save_settings')).toHaveLength(before + 1))
    }
    await clickAndSave(within(field(root, '접었을 때')).getByRole('button', { name: '작은 막대' }))
    expect(savedRecords(shell)[0]).toEqual({ ...stored, extra: 'kept' })
    await clickAndSave(within(field(root, '글자 크기')).getByRole('button', { name: '18' }))
    await clickAndSave(within(field(root, '기본 색상')).getByRole('button', { name: '남색' }))
    await clickAndSave(row(root, '메모를 항상 다른 창 위에 표시').querySelector('input')!)
    await clickAndSave(row(root, '드래그하면').querySelector('input')!)
    await clickAndSave(within(field(root, '펼쳤을 때')).getByRole('button', { name: '크게' }))
    await clickAndSave(within(field(root, '정렬 순서')).getByRole('button', { name: '제목순' }))
    expect(savedRecords(shell).at(-1)).toEqual({
      ...stored,
      extra: 'kept',
      fontSize: 18,
      defaultColor: 'navy',
      alwaysOnTop: false,
      snap: false,
      panelSize: 'large',
      arrangeOrder: 'title',
    })
    // Applied in this window at once, before any "settings-changed".
    expect(document.documentElement.style.getPropertyValue('--editor-font-size')).toBe('18px')
    expect(field(root, '기본 색상').querySelector('.swatch.on')!.getAttribute('title')).toBe('남색')
  })

  test('a failing save leaves the view working and raises nothing', async () => {
    const { root, shell } = await mount(stored, (s) => s.fail('save_settings', 'settings.json: disk full'))
    fireEvent.click(within(field(root, '펼쳤을 때')).getByRole('button', { name: '작게' }))
    await waitFor(() => expect(shell.callsTo('save_settings')).toHaveLength(1))
    expect(marked(root, '펼쳤을 때')).toEqual(['작게'])
  })

  test('the arrange buttons arrange the bars right and left, without an anchor', async () => {
    const { root, shell } = await mount()
    const buttons = root.querySelector<HTMLElement>('.buttons')!
    fireEvent.click(within(buttons).getByRole('button', { name: '지금 화면 오른쪽에 정렬' }))
    fireEvent.click(within(buttons).getByRole('button', { name: '지금 화면 왼쪽에 정렬' }))
    expect(shell.argsOf('arrange_notes')).toEqual([
      { mode: 'right', anchor: null },
      { mode: 'left', anchor: null },
    ])
  })
})

describe('start at login', () => {
  test('unknown until is_enabled answers: unchecked and disabled', async () => {
    const { root } = await mount(stored, (s) => s.answer('plugin:autostart|is_enabled', () => new Promise(() => {})))
    expect([loginBox(root).checked, loginBox(root).disabled]).toEqual([false, true])
    expect(root.querySelector('.err')).toBeNull()
  })

  test('a failing is_enabled keeps it disabled and shows the error under the label', async () => {
    const { root } = await mount(stored, (s) => s.fail('plugin:autostart|is_enabled', 'cannot read the autostart folder'))
    await waitFor(() => expect(root.querySelector('small.err')?.textContent).toBe('cannot read the autostart folder'))
    expect([loginBox(root).checked, loginBox(root).disabled]).toEqual([false, true])
  })

  test('turning it on enables, asks again and shows the answer; turning it off disables', async () => {
    let enabled = false
    const { root, shell } = await mount(stored, (s) =>
      s
        .answer('plugin:autostart|is_enabled', () => enabled)
        .answer('plugin:autostart|enable', () => {
          enabled = true
          return null
        })
        .answer('plugin:autostart|disable', () => {
          enabled = false
          return null
        }),
    )
    await waitFor(() => expect(loginBox(root).disabled).toBe(false))
    fireEvent.click(loginBox(root))
    await waitFor(() => expect(loginBox(root).checked).toBe(true))
    fireEvent.click(loginBox(root))
    await waitFor(() => expect(loginBox(root).checked).toBe(false))
    expect(shell.calls.map((c) => c.cmd).filter((c) => c.startsWith('plugin:autostart'))).toEqual([
      'plugin:autostart|is_enabled',
      'plugin:autostart|enable',
      'plugin:autostart|is_enabled',
      'plugin:autostart|disable',
      'plugin:autostart|is_enabled',
    ])
  })

  test('a failing toggle shows its text and keeps the last answer; a later success clears the text', async () => {
    let failing = true
    const { root } = await mount(stored, (s) =>
      s.answer('plugin:autostart|enable', () => {
        if (failing) throw 'cannot write ~/.config/autostart/wisplet.desktop'
        return null
      }).answer('plugin:autostart|is_enabled', () => !failing),
    )
    await waitFor(() => expect(loginBox(root).disabled).toBe(false))
    fireEvent.click(loginBox(root))
    await waitFor(() => expect(root.querySelector('small.err')?.textContent).toBe('cannot write ~/.config/autostart/wisplet.desktop'))
    expect(loginBox(root).checked).toBe(false)
    failing = false
    fireEvent.click(loginBox(root))
    await waitFor(() => expect(loginBox(root).checked).toBe(true))
    expect(root.querySelector('small.err')).toBeNull()
  })
})
