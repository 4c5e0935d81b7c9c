import { act, cleanup, fireEvent, render } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeIpc, uninstallFakeIpc } from '../shell/testing/fakeIpc'
import { AccountView, CONFIRMATION_SENT_TEXT, syncStateText } from './AccountView'
import { NETWORK_TEXT, SESSION_INVALID_TEXT, mapAuthError } from './auth-errors'
import { buildSettings } from './build-settings'
import { GOOGLE_CANCELLED_TEXT, GOOGLE_TIMEOUT_TEXT, browserNotOpenedText, desktopGoogleSignIn } from './google-sign-in'
import type { SyncStatus } from './status'
import { serveSyncWindow, setPageEngineForTesting } from './sync-bridge'
import { drain, endEngines, harness, useEngineClock } from './testing/engine-harness'

beforeEach(() => useEngineClock())
afterEach(() => {
  cleanup()
  vi.useRealTimers()
  vi.restoreAllMocks()
  endEngines()
  setPageEngineForTesting(null)
  uninstallFakeIpc()
  buildSettings.siteUrl = ''
})

/** The view in a plain browser over a page engine with the recording fake service. */
async function view(options: Parameters<typeof harness>[0] = {}) {
  const h = harness(options)
  await h.engine.start()
  setPageEngineForTesting(h.engine)
  const rendered = render(<AccountView />)
  const q = <T extends Element = HTMLElement>(selector: string) => rendered.container.querySelector(selector) as T | null
  const button = (text: string) =>
    [...rendered.container.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement
  const fill = (email: string, password: string) => {
    fireEvent.change(q<HTMLInputElement>('input[type=email]')!, { target: { value: email } })
    fireEvent.change(q<HTMLInputElement>('input[type=password]')!, { target: { value: password } })
  }
  const submit = async () => {
    await act(async () => {
      fireEvent.submit(q('form')!)
      await drain()
    })
  }
  const message = () => {
    const line = q('.msg')
    return line && { text: line.textContent, className: line.className }
  }
  return { h, q, button, fill, submit, message, container: rendered.container }
}

describe('mapAuthError', () => {
  it.each([
    ['Invalid login credentials', '이메일이나 비밀번호가 맞지 않아요.'],
    ['AuthApiError: invalid LOGIN credentials', '이메일이나 비밀번호가 맞지 않아요.'],
    ['Email not confirmed', '아직 이메일 확인이 안 됐어요. 받은 메일의 링크를 눌러 주세요.'],
    ['User already registered', '이미 가입된 이메일이에요. 로그인해 주세요.'],
    ['Password should be at least 6 characters.', '비밀번호는 6자 이상이어야 해요.'],
    ['Unsupported provider: provider is not enabled', '구글 로그인이 아직 서버에서 켜지지 않았어요.'],
    ['TypeError: Failed to fetch', '서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.'],
    ['NetworkError when attempting to fetch resource.', '서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.'],
    ['TypeError: Load failed', '서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.'],
    // The first pattern in the table wins.
    ['Invalid login credentials (NetworkError)', '이메일이나 비밀번호가 맞지 않아요.'],
    [GOOGLE_CANCELLED_TEXT, GOOGLE_CANCELLED_TEXT],
    [GOOGLE_TIMEOUT_TEXT, GOOGLE_TIMEOUT_TEXT],
    ['something else', 'something else'],
  ])('%s', (message, text) => {
    expect(mapAuthError(message)).toBe(text)
  })
})

describe('status line', () => {
  const status = (fields: Partial<SyncStatus>): SyncStatus => ({
    configured: true, user: { id: 'u', email: 'e' }, state: 'idle', lastSync: null, error: null, ...fields,
  })
  it.each([
    ['syncing', status({ state: 'syncing', lastSync: 1 }), '동기화 중…'],
    ['offline', status({ state: 'offline' }), '오프라인 — 연결되면 동기화해요'],
    ['error', status({ state: 'error', error: 'push refused' }), '오류: push refused'],
    ['idle after a sync', status({ lastSync: 1_000_000 - 120_000 }), '마지막 동기화 2분 전'],
    ['idle before any sync', status({}), '동기화 대기 중'],
  ])('%s', (_name, given, text) => {
    expect(syncStateText(given, 1_000_000)).toBe(text)
  })
})

describe('faces', () => {
  it('not configured: one muted line', async () => {
    const { container } = await view({ configured: false })
    expect(container.innerHTML).toBe('<p class="muted">이 버전은 동기화 서버 없이 만들어졌어요. 메모는 이 기기에만 저장돼요.</p>')
  })

  it('signed out: the Google button, the form, the mode switch and the policy links, in order', async () => {
    buildSettings.siteUrl = 'https://wisplet.example/'
    const { q, container } = await view()
    const account = q('.account')!
    expect([...account.children].map((child) => [child.tagName, child.className, child.textContent])).toEqual([
      ['P', 'muted', '로그인하면 PC·웹·휴대폰에서 같은 메모를 쓸 수 있어요.'],
      ['BUTTON', 'google', 'G Google로 계속하기'],
      ['DIV', 'or', '또는 이메일'],
      ['FORM', '', '로그인'],
      ['BUTTON', 'link', '계정이 없나요? 회원가입'],
      ['P', 'muted policy', '개인정보처리방침 · 이용약관'],
    ])
    expect(q('.google .g')!.textContent).toBe('G')
    const email = q<HTMLInputElement>('input[type=email]')!
    expect([email.required, email.placeholder, email.autocomplete]).toEqual([true, '이메일', 'email'])
    const password = q<HTMLInputElement>('input[type=password]')!
    expect([password.required, password.minLength, password.placeholder, password.autocomplete]).toEqual([
      true, 6, '비밀번호 (6자 이상)', 'current-password',
    ])
    expect(q('form button')!.className).toBe('primary')
    const links = [...container.querySelectorAll('.policy a')].map((a) => [a.getAttribute('href'), a.getAttribute('target'), a.getAttribute('rel')])
    expect(links).toEqual([
      ['https://wisplet.example/privacy', '_blank', 'noreferrer'],
      ['https://wisplet.example/terms', '_blank', 'noreferrer'],
    ])
  })

  it('switching the mode relabels the form and keeps the fields and the message', async () => {
    const v = await view()
    v.fill('a@b.c', 'wrong-one')
    v.h.service.failOn('signInWithPassword', 1, { message: 'Invalid login credentials' })
    await v.submit()
    act(() => v.button('계정이 없나요? 회원가입').click())
    expect(v.q('form button')!.textContent).toBe('회원가입')
    expect(v.q<HTMLInputElement>('input[type=password]')!.autocomplete).toBe('new-password')
    expect(v.q<HTMLInputElement>('input[type=email]')!.value).toBe('a@b.c')
    expect(v.q<HTMLInputElement>('input[type=password]')!.value).toBe('wrong-one')
    expect(v.message()).toEqual({ text: '이메일이나 비밀번호가 맞지 않아요.', className: 'msg err' })
    act(() => v.button('이미 계정이 있나요? 로그인').click())
    expect(v.q('form button')!.textContent).toBe('로그인')
  })

  it('signed in: the e-mail in bold, the status line, the buttons and the note', async () => {
    const v = await view()
    v.fill('me@example.com', 'secret1')
    await v.submit()
    const account = v.q('.account')!
    expect(v.q('.account-user strong')!.textContent).toBe('me@example.com')
    expect(v.q('.account-user .sync-state')!.className).toBe('sync-state idle')
    expect(v.q('.account-user .sync-state')!.textContent).toBe('마지막 동기화 방금')
    expect([...account.querySelectorAll('.buttons button')].map((b) => b.textContent)).toEqual(['지금 동기화', '로그아웃'])
    expect(account.lastElementChild!.outerHTML).toBe('<p class="muted">로그아웃해도 이 기기의 메모는 그대로 남아요.</p>')
    expect(v.message()).toBeNull()
  })

  it('a user without an e-mail has an empty bold line', async () => {
    const v = await view()
    await act(async () => {
      v.h.service.changeSession({ user: { id: 'x', email: null } })
      await drain()
    })
    expect(v.q('.account-user strong')!.textContent).toBe('')
  })
})

describe('operations', () => {
  it.each([
    ['a wrong password', 'signInWithPassword', 'Invalid login credentials', '이메일이나 비밀번호가 맞지 않아요.'],
    ['no server', 'signInWithPassword', 'TypeError: Failed to fetch', '서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.'],
  ] as const)('sign-in with %s shows the error and keeps the fields', async (_name, op, failure, text) => {
    const v = await view()
    v.h.service.failOn(op, 1, { message: failure })
    v.fill('a@b.c', 'secret1')
    await v.submit()
    expect(v.message()).toEqual({ text, className: 'msg err' })
    expect(v.q<HTMLInputElement>('input[type=email]')!.value).toBe('a@b.c')
    expect(v.q('.account-user')).toBeNull()
  })

  it('a sign-up for an existing address says so', async () => {
    const v = await view()
    v.h.service.failOn('signUp', 1, { message: 'User already registered' })
    act(() => v.button('계정이 없나요? 회원가입').click())
    v.fill('taken@b.c', 'secret1')
    await v.submit()
    expect(v.message()).toEqual({ text: '이미 가입된 이메일이에요. 로그인해 주세요.', className: 'msg err' })
    expect(v.q('form button')!.textContent).toBe('회원가입')
  })

  it('a sign-up that needs confirmation returns to sign-in with the plain confirmation message', async () => {
    const v = await view()
    act(() => v.button('계정이 없나요? 회원가입').click())
    v.fill('new@b.c', 'secret1')
    await v.submit()
    expect(v.h.service.callsOf('signUp')).toEqual([
      { op: 'signUp', email: 'new@b.c', password: 'secret1', confirmationUrl: 'http://app.test/app/' },
    ])
    expect(v.q('form button')!.textContent).toBe('로그인')
    expect(v.message()).toEqual({ text: CONFIRMATION_SENT_TEXT, className: 'msg' })
  })

  it('a sign-up that signs in at once shows nothing more', async () => {
    const v = await view()
    v.h.service.signUp = async (email) => {
      v.h.service.changeSession({ user: { id: 'n', email } })
      return { signedIn: true }
    }
    act(() => v.button('계정이 없나요? 회원가입').click())
    v.fill('new@b.c', 'secret1')
    await v.submit()
    expect(v.q('.account-user strong')!.textContent).toBe('new@b.c')
    expect(v.message()).toBeNull()
  })

  it('while Google sign-in waits, the Google and submit buttons are disabled but the mode switch is not', async () => {
    const v = await view()
    let finish!: (failure: Error) => void
    v.h.google.mockImplementation(() => new Promise((_resolve, reject) => (finish = reject)))
    await act(async () => {
      ;(v.q('.google') as HTMLButtonElement).click()
      await drain()
    })
    expect((v.q('.google') as HTMLButtonElement).disabled).toBe(true)
    expect((v.q('form button') as HTMLButtonElement).disabled).toBe(true)
    expect(v.button('계정이 없나요? 회원가입').disabled).toBe(false)
    await act(async () => {
      finish(new Error(GOOGLE_TIMEOUT_TEXT))
      await drain()
    })
    expect((v.q('.google') as HTMLButtonElement).disabled).toBe(false)
    expect(v.message()).toEqual({ text: GOOGLE_TIMEOUT_TEXT, className: 'msg err' })
  })

  it('"지금 동기화" is disabled while a sync runs; sign-out leads back to the signed-out face', async () => {
    const v = await view({ notes: [{ id: 'a', body: '', tags: [], pinned: false, deleted: false, createdAt: 1, updatedAt: 10 ** 13 }] })
    let release!: () => void
    const push = v.h.service.pushNotes.bind(v.h.service)
    v.h.service.pushNotes = async (items) => {
      await new Promise<void>((resolve) => (release = resolve))
      return push(items)
    }
    v.fill('me@example.com', 'secret1')
    await v.submit()
    expect(v.q('.sync-state')!.textContent).toBe('동기화 중…')
    expect(v.button('지금 동기화').disabled).toBe(true)
    expect(v.button('로그아웃').disabled).toBe(false)
    await act(async () => {
      release()
      await drain()
    })
    expect(v.button('지금 동기화').disabled).toBe(false)
    await act(async () => {
      v.button('로그아웃').click()
      await drain()
    })
    expect(v.q('.google')).not.toBeNull()
  })

  it.each([
    ['the service\'s own reason', { message: 'pull broke' }, 'pull broke'],
    ['an unreachable service (WebKit)', { message: 'TypeError: Load failed', details: '', hint: '', code: '' }, NETWORK_TEXT],
    ['an unreachable service (Chromium)', { message: 'TypeError: Failed to fetch', details: '', hint: '', code: '' }, NETWORK_TEXT],
    ['a session signed with a key the service no longer has', { message: 'JWSError JWSInvalidSignature', code: 'PGRST301' }, SESSION_INVALID_TEXT],
    ['an expired session', { message: 'JWT expired', code: 'PGRST303' }, SESSION_INVALID_TEXT],
  ])('a failed sync shows in the status line, not as a message: %s', async (_name, failure, text) => {
    const v = await view()
    v.h.service.writeRows([])
    v.h.service.failOn('pullPage', 1, failure)
    v.fill('me@example.com', 'secret1')
    await v.submit()
    expect(v.q('.sync-state')!.className).toBe('sync-state error')
    expect(v.q('.sync-state')!.textContent).toBe(`오류: ${text}`)
    expect(v.message()).toBeNull()
  })
})

describe('policy links in a desktop window', () => {
  beforeEach(() => {
    buildSettings.siteUrl = 'https://wisplet.example'
  })

  it('open in the system browser through the URL opener', async () => {
    const shell = installFakeIpc('settings')
    const { container } = render(<AccountView />)
    await act(async () => {
      await drain()
      shell.send('sync-status', { configured: true, user: null, state: 'idle', lastSync: null, error: null })
      await drain()
    })
    const privacy = container.querySelector('.policy a') as HTMLAnchorElement
    const event = new MouseEvent('click', { bubbles: true, cancelable: true })
    act(() => {
      privacy.dispatchEvent(event)
    })
    expect(event.defaultPrevented).toBe(true)
    expect(shell.argsOf('plugin:opener|open_url')).toEqual([{ url: 'https://wisplet.example/privacy' }])
  })
})

describe('policy links without a public site', () => {
  it('are not shown: a build that names no site has no pages to link to', async () => {
    const { q, container } = await view()
    expect(q('.account')).not.toBeNull()
    expect(container.querySelector('.policy')).toBeNull()
    expect(container.querySelector('a')).toBeNull()
  })
})

describe('Google sign-in in a desktop window', () => {
  const PROVIDER = `https://provider.test/authorize?redirect_to=${encodeURIComponent('http://127.0.0.1:47321')}`

  /** This window's view and the sync window's engine over one fake shell that hands out port 47321. */
  async function desktopView() {
    const shell = installFakeIpc('settings')
    shell.answer('plugin:oauth|start', () => 47321)
    shell.answer('load_notes', () => [])
    const h = harness()
    h.google.mockImplementation(() => desktopGoogleSignIn(h.service))
    await serveSyncWindow(h.engine)
    const rendered = render(<AccountView />)
    await act(drain)
    const q = (selector: string) => rendered.container.querySelector(selector) as HTMLElement | null
    const buttonNamed = (text: string) =>
      [...rendered.container.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined
    const click = async (element: HTMLElement) => {
      await act(async () => {
        element.click()
        await drain()
      })
    }
    const message = () => q('.msg') && { text: q('.msg')!.textContent, className: q('.msg')!.className }
    return { shell, h, q, buttonNamed, click, message }
  }

  it('with no browser to open, the address to open by hand shows while it waits, and coming back from it signs in', async () => {
    const v = await desktopView()
    v.shell.fail('plugin:opener|open_url', 'Operation not supported')
    vi.spyOn(console, 'error').mockImplementation(() => {})
    await v.click(v.q('.google')!)
    expect(v.message()).toEqual({ text: browserNotOpenedText(PROVIDER), className: 'msg err' })
    expect(v.message()!.text).not.toContain('Operation not supported')
    expect((v.q('.google') as HTMLButtonElement).disabled).toBe(true)
    await act(async () => {
      v.shell.send('oauth://url', 'http://127.0.0.1:47321/?code=by-hand')
      await drain()
    })
    expect(v.h.service.callsOf('exchangeCode')).toEqual([{ op: 'exchangeCode', code: 'by-hand' }])
    expect(v.q('.account-user strong')!.textContent).toBe('g@example.com')
    expect(v.message()).toBeNull()
    expect(v.shell.argsOf('plugin:oauth|cancel')).toEqual([{ port: 47321 }])
  })

  it('the wait can be cancelled: the listener goes, the buttons are free again and a late return changes nothing', async () => {
    const v = await desktopView()
    expect(v.buttonNamed('구글 로그인 취소')).toBeUndefined()
    await v.click(v.q('.google')!)
    expect(v.shell.argsOf('plugin:opener|open_url')).toEqual([{ url: PROVIDER }])
    expect((v.q('form button') as HTMLButtonElement).disabled).toBe(true)
    await v.click(v.buttonNamed('구글 로그인 취소')!)
    expect(v.message()).toEqual({ text: GOOGLE_CANCELLED_TEXT, className: 'msg err' })
    expect((v.q('.google') as HTMLButtonElement).disabled).toBe(false)
    expect(v.buttonNamed('구글 로그인 취소')).toBeUndefined()
    expect(v.shell.argsOf('plugin:oauth|cancel')).toEqual([{ port: 47321 }])
    await act(async () => {
      v.shell.send('oauth://url', 'http://127.0.0.1:47321/?code=late')
      await drain()
    })
    expect(v.h.service.count('exchangeCode')).toBe(0)
    expect(v.q('.account-user')).toBeNull()
  })
})
