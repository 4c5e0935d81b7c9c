import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  ANSWER_PAGE,
  GOOGLE_CANCELLED_TEXT,
  browserNotOpenedText,
  cancelGoogleSignIn,
  GOOGLE_TIMEOUT_TEXT,
  LOOPBACK_PORTS,
  browserGoogleSignIn,
  desktopGoogleSignIn,
  type LoopbackPlatform,
} from './google-sign-in'
import { drain } from './testing/engine-harness'
import { FakeService } from './testing/fake-service'

/**
 * The loopback listener and the system browser, recorded; `redirect` plays the browser's return,
 * which reaches every handler, as the shell's one event for all listeners does.
 */
function fakePlatform(port = 47321) {
  const log: string[] = []
  const handlers = new Set<(address: string) => void>()
  const platform: LoopbackPlatform & { redirect(address: string): void; log: string[] } = {
    log,
    startListener: vi.fn(async () => {
      log.push('start')
      return port
    }),
    cancelListener: vi.fn(async (bound: number) => {
      log.push(`cancel ${bound}`)
      throw new Error('already gone')
    }),
    onRedirect: vi.fn(async (callback: (address: string) => void) => {
      log.push('listen')
      handlers.add(callback)
      return () => {
        log.push('unlisten')
        handlers.delete(callback)
      }
    }),
    openInBrowser: vi.fn(async (url: string) => {
      log.push(`open ${url}`)
    }),
    showNotice: vi.fn(async (text: string) => {
      log.push(`notice ${text}`)
    }),
    redirect(address: string) {
      for (const handler of [...handlers]) handler(address)
    },
  }
  return platform
}

beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] }))
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('desktop Google sign-in', () => {
  it('starts the listener with the three ports and the answer page, and exchanges the code it gets back', async () => {
    const service = new FakeService()
    const platform = fakePlatform(47322)
    const done = desktopGoogleSignIn(service, platform)
    await drain()
    platform.redirect('http://127.0.0.1:47322/?code=the-code&state=x')
    await done
    expect(platform.startListener).toHaveBeenCalledWith({ ports: LOOPBACK_PORTS, response: ANSWER_PAGE })
    expect(LOOPBACK_PORTS).toEqual([47321, 47322, 47323])
    expect(service.callsOf('googleAuthorizationUrl')).toEqual([{ op: 'googleAuthorizationUrl', redirectTo: 'http://127.0.0.1:47322' }])
    expect(service.callsOf('exchangeCode')).toEqual([{ op: 'exchangeCode', code: 'the-code' }])
    expect(platform.log).toEqual([
      'start',
      'listen',
      `open https://provider.test/authorize?redirect_to=${encodeURIComponent('http://127.0.0.1:47322')}`,
      'unlisten',
      'cancel 47322',
    ])
  })

  it.each([
    ['the provider says why', 'http://127.0.0.1:47321/?error=access_denied&error_description=User+said+no', 'User said no'],
    ['the provider says nothing', 'http://127.0.0.1:47321/?error=access_denied', GOOGLE_CANCELLED_TEXT],
    ['the address is no address', 'not a url', GOOGLE_CANCELLED_TEXT],
  ])('a return without a code fails when %s, and the listener is cancelled', async (_name, address, message) => {
    const service = new FakeService()
    const platform = fakePlatform()
    const done = desktopGoogleSignIn(service, platform)
    await drain()
    platform.redirect(address)
    await expect(done).rejects.toThrow(message)
    expect(service.count('exchangeCode')).toBe(0)
    expect(platform.log.slice(-2)).toEqual(['unlisten', 'cancel 47321'])
  })

  it('gives up after 300,000 ms and cancels the listener', async () => {
    const platform = fakePlatform()
    const done = desktopGoogleSignIn(new FakeService(), platform)
    const outcome = done.catch((failure: Error) => failure.message)
    await drain()
    await vi.advanceTimersByTimeAsync(299_999)
    expect(platform.log).not.toContain('unlisten')
    await vi.advanceTimersByTimeAsync(1)
    expect(await outcome).toBe(GOOGLE_TIMEOUT_TEXT)
    expect(platform.log.slice(-2)).toEqual(['unlisten', 'cancel 47321'])
  })

  it.each([
    ['a time-out', () => vi.advanceTimersByTimeAsync(300_000), GOOGLE_TIMEOUT_TEXT],
    ['a cancel', async () => cancelGoogleSignIn(), GOOGLE_CANCELLED_TEXT],
  ])('%s while the address is still being asked for is not lost, and opens no browser', async (_name, end, text) => {
    const service = new FakeService()
    let answer!: (url: string) => void
    service.googleAuthorizationUrl = () => new Promise((resolve) => (answer = resolve))
    const platform = fakePlatform()
    const done = desktopGoogleSignIn(service, platform).catch((failure: Error) => failure.message)
    await drain()
    await end()
    answer('https://provider.test/late')
    expect(await done).toBe(text)
    expect(platform.openInBrowser).not.toHaveBeenCalled()
  })

  it.each([
    ['the service refuses the address', (s: FakeService) => s.failOn('googleAuthorizationUrl', 1, { message: 'provider is not enabled' }), 'provider is not enabled'],
    ['the exchange fails', (s: FakeService) => s.failOn('exchangeCode', 1, { message: 'bad code' }), 'bad code'],
  ])('fails when %s, and cancels the listener', async (_name, breakIt, message) => {
    const service = new FakeService()
    breakIt(service)
    const platform = fakePlatform()
    const done = desktopGoogleSignIn(service, platform).catch((failure: unknown) => failure)
    await drain()
    platform.redirect('http://127.0.0.1:47321/?code=c')
    expect(await done).toMatchObject({ message })
    expect(platform.log.slice(-2)).toEqual(['unlisten', 'cancel 47321'])
  })

  it('a browser that cannot be opened shows the address to open by hand, and the sign-in keeps waiting for it', async () => {
    const service = new FakeService()
    const platform = fakePlatform()
    platform.openInBrowser = async () => {
      throw 'Operation not supported'
    }
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const done = desktopGoogleSignIn(service, platform)
    await drain()
    const address = `https://provider.test/authorize?redirect_to=${encodeURIComponent('http://127.0.0.1:47321')}`
    expect(platform.log).toEqual(['start', 'listen', `notice ${browserNotOpenedText(address)}`])
    expect(browserNotOpenedText(address)).toMatch(/^브라우저를 열 수 없어요\. .*https:\/\/provider\.test\/authorize/)
    platform.redirect('http://127.0.0.1:47321/?code=by-hand')
    await done
    expect(service.callsOf('exchangeCode').map((call) => call.code)).toEqual(['by-hand'])
    expect(platform.log.slice(-2)).toEqual(['unlisten', 'cancel 47321'])
  })

  it('the user can stop waiting: the sign-in fails as cancelled and lets go of the listener', async () => {
    const service = new FakeService()
    const platform = fakePlatform()
    const done = desktopGoogleSignIn(service, platform).catch((failure: Error) => failure.message)
    await drain()
    cancelGoogleSignIn()
    expect(await done).toBe(GOOGLE_CANCELLED_TEXT)
    expect(platform.log.slice(-2)).toEqual(['unlisten', 'cancel 47321'])
    platform.redirect('http://127.0.0.1:47321/?code=late')
    await drain()
    expect(service.count('exchangeCode')).toBe(0)
  })

  it('a new sign-in cancels the one before and binds only after that one let go of its listener', async () => {
    const service = new FakeService()
    const first = fakePlatform(47321)
    let abandoned: string | undefined
    void desktopGoogleSignIn(service, first).catch((failure: Error) => (abandoned = failure.message))
    await drain()
    const second = fakePlatform(47321)
    second.startListener = vi.fn(async () => {
      // The first port is free again by the time the new listener starts.
      expect(first.log.at(-1)).toBe('cancel 47321')
      second.log.push('start')
      return 47321
    })
    const retry = desktopGoogleSignIn(service, second)
    await drain()
    expect(abandoned).toBe(GOOGLE_CANCELLED_TEXT)
    second.redirect('http://127.0.0.1:47321/?code=for-the-retry')
    await retry
    expect(service.callsOf('exchangeCode').map((call) => call.code)).toEqual(['for-the-retry'])
    expect(second.startListener).toHaveBeenCalledTimes(1)
  })

  it('only its own listener\'s redirect counts: one naming another port is left alone', async () => {
    const service = new FakeService()
    const platform = fakePlatform(47322)
    const done = desktopGoogleSignIn(service, platform)
    await drain()
    platform.redirect('http://127.0.0.1:47321/?code=someone-elses')
    platform.redirect('http://localhost:47323/?error=access_denied')
    await drain()
    expect(service.count('exchangeCode')).toBe(0)
    platform.redirect('http://127.0.0.1:47322/?code=ours')
    await done
    expect(service.callsOf('exchangeCode').map((call) => call.code)).toEqual(['ours'])
  })

  it('a listener that cannot start fails with its error and leaves nothing to cancel', async () => {
    const platform = fakePlatform()
    platform.startListener = async () => {
      throw 'cannot start the OAuth listener: Address in use'
    }
    await expect(desktopGoogleSignIn(new FakeService(), platform)).rejects.toBe('cannot start the OAuth listener: Address in use')
    expect(platform.log).toEqual([])
  })

  it('only the first return counts', async () => {
    const service = new FakeService()
    const platform = fakePlatform()
    const done = desktopGoogleSignIn(service, platform)
    await drain()
    platform.redirect('http://127.0.0.1:47321/?code=first')
    platform.redirect('http://127.0.0.1:47321/?code=second')
    await done
    expect(service.callsOf('exchangeCode').map((call) => call.code)).toEqual(['first'])
  })
})

describe('browser Google sign-in', () => {
  it('leaves for the provider with this origin\'s /app/ as the way back', async () => {
    const service = new FakeService()
    await browserGoogleSignIn(service, 'https://notes.example')
    expect(service.callsOf('redirectToGoogle')).toEqual([{ op: 'redirectToGoogle', redirectTo: 'https://notes.example/app/' }])
  })
})

it('the answer page is the short utf-8 page the browser shows after the redirect', () => {
  const page = new DOMParser().parseFromString(ANSWER_PAGE, 'text/html')
  expect(ANSWER_PAGE.startsWith('<!DOCTYPE html>')).toBe(true)
  expect(page.querySelector('meta')!.getAttribute('charset')).toBe('utf-8')
  expect(page.title).toBe('Wisplet')
  expect(page.body.getAttribute('style')).toBe(
    "font-family:'Segoe UI','Malgun Gothic',sans-serif;display:grid;place-items:center;height:90vh;background:#fff9d6",
  )
  const block = page.body.firstElementChild!
  expect(block.getAttribute('style')).toBe('text-align:center')
  expect(block.querySelector('h2')!.textContent).toBe('로그인 완료')
  expect(block.querySelector('p')!.textContent).toBe('이 탭을 닫고 Wisplet로 돌아가세요.')
})
