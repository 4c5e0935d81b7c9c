// Google sign-in. A desktop window cannot be redirected back to, so there the system browser
// signs in and comes back to a loopback listener of the program; a plain browser simply leaves
// for the provider and returns to "/app/".
import { emit, oauth, openUrl, type OAuthListenerConfig, type Unlisten } from '../shell/bridge'
import type { SyncService } from './sync-service'

export const LOOPBACK_PORTS = [47321, 47322, 47323]
export const GOOGLE_WAIT_MS = 300_000
export const GOOGLE_CANCELLED_TEXT = '구글 로그인이 취소됐어요.'
export const GOOGLE_TIMEOUT_TEXT = '구글 로그인 시간이 초과됐어요.'

/** The page the listener shows in the browser once the provider has sent it back. */
export const ANSWER_PAGE =
  '<!DOCTYPE html><html><head><meta charset="utf-8"><title>Wisplet</title></head>' +
  '<body style="font-family:\'Segoe UI\',\'Malgun Gothic\',sans-serif;display:grid;place-items:center;height:90vh;background:#fff9d6">' +
  '<div style="text-align:center"><h2>로그인 완료</h2><p>이 탭을 닫고 Wisplet로 돌아가세요.</p></div>' +
  '</body></html>'

/** Shown while the sign-in waits when the system browser could not be opened for it. */
export function browserNotOpenedText(address: string): string {
  return `브라우저를 열 수 없어요. 이 주소를 브라우저에서 직접 열어 로그인을 마쳐 주세요: ${address}`
}

/** The event that carries such a text from the sync window to the account view. */
export const GOOGLE_NOTICE_EVENT = 'google-sign-in-notice'

/** The platform operations of the desktop flow. */
export interface LoopbackPlatform {
  startListener(config: OAuthListenerConfig): Promise<number>
  cancelListener(port: number): Promise<unknown>
  onRedirect(handler: (address: string) => void): Promise<Unlisten>
  openInBrowser(url: string): Promise<unknown>
  /** Tells the account view what the user has to do while the sign-in waits. */
  showNotice(text: string): Promise<unknown>
}

export const desktopPlatform: LoopbackPlatform = {
  startListener: (config) => oauth.start(config),
  cancelListener: (port) => oauth.cancel(port),
  onRedirect: (handler) => oauth.onUrl(handler),
  openInBrowser: (url) => openUrl(url),
  showNotice: (text) => emit(GOOGLE_NOTICE_EVENT, text),
}

/** The code of a redirect address; a redirect without one fails with the provider's reason. */
export function codeOfRedirect(address: string): string {
  let query: URLSearchParams
  try {
    query = new URL(address).searchParams
  } catch {
    throw new Error(GOOGLE_CANCELLED_TEXT)
  }
  const code = query.get('code')
  if (code) return code
  throw new Error(query.get('error_description') || GOOGLE_CANCELLED_TEXT)
}

/**
 * Every loopback listener's redirects arrive as the same event: one that names another port
 * belongs to another listener. An address that is no address is left to `codeOfRedirect`.
 */
function isForOtherListener(address: string, port: number): boolean {
  try {
    return new URL(address).port !== String(port)
  } catch {
    return false
  }
}

/** The code the provider sends back, or the reason there will be none; the first answer counts. */
class CodeWait {
  readonly code: Promise<string>
  private settle!: { resolve: (code: string) => void; reject: (reason: unknown) => void }
  private settled = false

  constructor() {
    this.code = new Promise<string>((resolve, reject) => {
      this.settle = { resolve, reject }
    })
    // The wait may end before anyone awaits it (a time-out while the address is being asked for).
    this.code.catch(() => {})
  }

  resolve(code: string): void {
    if (this.settled) return
    this.settled = true
    this.settle.resolve(code)
  }

  reject(reason: unknown): void {
    if (this.settled) return
    this.settled = true
    this.settle.reject(reason)
  }

  /** Fails when the wait has already failed, so no later step of the flow runs for nothing. */
  async check(): Promise<void> {
    if (this.settled) await this.code
  }
}

interface Attempt {
  wait: CodeWait
  /** Settles once the attempt has let go of its listener. */
  ended: Promise<void>
}

/** The desktop sign-in under way in this page, if any. */
let current: Attempt | null = null

/** Ends the desktop sign-in under way, if any, as cancelled. */
export function cancelGoogleSignIn(): void {
  current?.wait.reject(new Error(GOOGLE_CANCELLED_TEXT))
}

/**
 * The desktop flow: listener, authorization address, system browser, code, session. A new sign-in
 * cancels the one before and waits until that one has let go of its listener, so an abandoned
 * attempt neither holds the first port nor takes the new attempt's redirect.
 */
export async function desktopGoogleSignIn(
  service: SyncService,
  platform: LoopbackPlatform = desktopPlatform,
): Promise<void> {
  const previous = current
  let finish!: () => void
  const attempt: Attempt = { wait: new CodeWait(), ended: new Promise((resolve) => (finish = resolve)) }
  current = attempt
  try {
    if (previous) {
      previous.wait.reject(new Error(GOOGLE_CANCELLED_TEXT))
      await previous.ended
    }
    await attempt.wait.check()
    await signInThroughListener(service, platform, attempt.wait)
  } finally {
    if (current === attempt) current = null
    finish()
  }
}

/** Whatever happens once the listener runs, it stops listening and cancels the listener at the end. */
async function signInThroughListener(service: SyncService, platform: LoopbackPlatform, wait: CodeWait): Promise<void> {
  const port = await platform.startListener({ ports: LOOPBACK_PORTS, response: ANSWER_PAGE })
  let stopListening: Unlisten | undefined
  let timer: ReturnType<typeof setTimeout> | undefined
  try {
    stopListening = await platform.onRedirect((address) => {
      if (isForOtherListener(address, port)) return
      try {
        wait.resolve(codeOfRedirect(address))
      } catch (failure) {
        wait.reject(failure)
      }
    })
    timer = setTimeout(() => wait.reject(new Error(GOOGLE_TIMEOUT_TEXT)), GOOGLE_WAIT_MS)
    await wait.check()
    const address = await service.googleAuthorizationUrl(`http://127.0.0.1:${port}`)
    await wait.check()
    try {
      await platform.openInBrowser(address)
    } catch (failure) {
      // No browser to hand the address to: the user can still open it by hand while we listen.
      console.error('cannot open the system browser', failure)
      await platform.showNotice(browserNotOpenedText(address)).catch(() => {})
    }
    await service.exchangeCode(await wait.code)
  } finally {
    clearTimeout(timer)
    stopListening?.()
    await platform.cancelListener(port).catch(() => {})
  }
}

/** The plain-browser flow: off to the provider, back to this origin's "/app/". */
export async function browserGoogleSignIn(service: SyncService, origin = window.location.origin): Promise<void> {
  await service.redirectToGoogle(`${origin}/app/`)
}
