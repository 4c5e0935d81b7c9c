import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { StrictMode } from 'react'
import { afterEach, describe, expect, it } from 'vitest'
import { AdminPage } from './AdminConsole'
import { adminSession, fakeAdminService, type FakeAdminService } from './testing/fake-admin-service'
import { stats } from './testing/stats-builder'

afterEach(cleanup)

async function show(service: FakeAdminService | null) {
  const view = render(
    <StrictMode>
      <AdminPage service={service} />
    </StrictMode>,
  )
  await act(async () => {})
  return view
}

const messages = (container: HTMLElement) => [...container.querySelectorAll('.adm-msg')].map((p) => [p.className, p.textContent])
const buttons = (container: HTMLElement) => [...container.querySelectorAll('.adm-who button')].map((b) => b.textContent)
const ok = (answer = stats()) => ({ data: answer, error: null })

describe('faces', () => {
  it('without a service client shows the frame and the missing-settings message, and calls nothing', async () => {
    const { container } = await show(null)
    expect(container.querySelector('.adm-head h1')!.textContent).toBe('Wisplet 관리자')
    expect(messages(container)).toEqual([['adm-msg', 'Supabase 설정이 없는 빌드예요.']])
    expect(container.querySelector('.adm-who')).toBeNull()
    expect(document.title).toBe('Wisplet 관리자')
  })

  it('while the session is read says it is loading', () => {
    const service = fakeAdminService(null)
    service.auth.getSession = () => new Promise(() => {})
    const { container } = render(<AdminPage service={service} />)
    expect(messages(container)).toEqual([['adm-msg', '불러오는 중…']])
  })

  it('without a session offers the Google sign-in back to /admin/, and stays when it fails to start', async () => {
    const service = fakeAdminService(null)
    const { container } = await show(service)
    expect(container.querySelector('.adm-login p')!.textContent).toBe('관리자 계정으로 로그인하세요.')
    const button = screen.getByRole('button', { name: '구글로 로그인' })
    expect(button.className).toBe('adm-btn primary')
    fireEvent.click(button)
    expect(service.calls).toContain(`signInWithOAuth google ${window.location.origin}/admin/`)
    expect(service.calls).not.toContain('rpc admin_stats')

    service.auth.signInWithOAuth = async () => {
      throw new Error('popup blocked')
    }
    await act(async () => fireEvent.click(button))
    expect(container.querySelector('.adm-login')).not.toBeNull()
    expect(messages(container)).toEqual([])
  })

  it.each([
    ['by its code', { message: 'permission denied for function admin_stats', code: '42501' }],
    ['by its message', { message: 'forbidden: not an administrator', code: 'P0001' }],
  ])('tells a signed-in non-administrator so %s, with sign-out only', async (_case, error) => {
    const service = fakeAdminService(adminSession('user@example.com'), [{ data: null, error }])
    const { container } = await show(service)
    expect(messages(container)).toEqual([['adm-msg', '이 계정은 관리자가 아니에요.']])
    expect(buttons(container)).toEqual(['로그아웃'])
    expect(container.querySelector('.adm-who span')!.textContent).toBe('user@example.com')
  })

  it('shows the figures for an administrator, the user id when there is no e-mail', async () => {
    const service = fakeAdminService(adminSession(null), [ok()])
    const { container } = await show(service)
    expect(buttons(container)).toEqual(['새로 고침', '로그아웃'])
    expect(container.querySelector('.adm-who span')!.textContent).toBe('user-admin')
    expect([...container.querySelectorAll('.adm > section, .adm > .adm-panel')].map((s) => s.className)).toEqual([
      'adm-cards',
      'adm-panel',
      'adm-panel',
    ])
    expect(messages(container)).toEqual([])
  })

  it('shows another failure above an empty page, and the refresh button tries again', async () => {
    const service = fakeAdminService(adminSession(), [{ data: null, error: { message: 'timeout', code: '57014' } }, ok()])
    const { container } = await show(service)
    expect(messages(container)).toEqual([['adm-msg error', '불러오지 못했어요: timeout']])
    expect(container.querySelector('.adm-cards')).toBeNull()

    await act(async () => fireEvent.click(screen.getByRole('button', { name: '새로 고침' })))
    expect(messages(container)).toEqual([])
    expect(container.querySelector('.adm-cards')).not.toBeNull()
  })

  it('disables the refresh button while loading and keeps the last result meanwhile', async () => {
    const service = fakeAdminService(adminSession(), [ok()])
    const { container } = await show(service)
    const held = service.hold()
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '새로 고침' })))
    const refresh = container.querySelector('.adm-who button') as HTMLButtonElement
    expect([refresh.textContent, refresh.disabled]).toEqual(['불러오는 중…', true])
    expect(container.querySelector('.adm-cards')).not.toBeNull()
    await act(async () => held.release())
    expect([refresh.textContent, refresh.disabled]).toEqual(['새로 고침', false])
  })

  it('signs out, drops the result and shows the sign-in face', async () => {
    const service = fakeAdminService(adminSession(), [ok()])
    const { container } = await show(service)
    await act(async () => fireEvent.click(screen.getByRole('button', { name: '로그아웃' })))
    expect(service.calls).toContain('signOut')
    expect(container.querySelector('.adm-cards')).toBeNull()
    expect(container.querySelector('.adm-login')).not.toBeNull()
  })
})

describe('loading', () => {
  it('loads once per session and again when the session changes, keeping only the newest answer', async () => {
    const first = stats({ summary: { users: 1 } })
    const second = stats({ summary: { users: 2 } })
    const service = fakeAdminService(null, [ok(first), ok(second)])
    const { container } = await show(service)
    expect(service.calls.filter((c) => c === 'rpc admin_stats')).toHaveLength(0)

    // A sign-in whose answer is overtaken by the one of a token refresh.
    const held = service.hold()
    await act(async () => service.changeSession(adminSession('admin@example.com', 'token-1')))
    await act(async () => service.changeSession(adminSession('admin@example.com', 'token-2')))
    expect(container.querySelector('.adm-card-value')!.textContent).toBe('2')
    await act(async () => held.release())
    expect(service.calls.filter((c) => c === 'rpc admin_stats')).toHaveLength(2)
    expect(container.querySelector('.adm-card-value')!.textContent).toBe('2')

    // The same token announced again is no new session.
    await act(async () => service.changeSession(adminSession('admin@example.com', 'token-2')))
    expect(service.calls.filter((c) => c === 'rpc admin_stats')).toHaveLength(2)
  })

  it('takes a thrown failure like an error answer', async () => {
    const service = fakeAdminService(adminSession())
    service.rpc = async () => {
      throw new TypeError('Failed to fetch')
    }
    const { container } = await show(service)
    expect(messages(container)).toEqual([['adm-msg error', '불러오지 못했어요: Failed to fetch']])
  })
})
