// Google sign-in. A desktop window cannot be redirected back to, so there the system browser
// signs in and comes back to a loopback listener of the program; a plain browser simply leaves
// for the provider and returns to "/app/".
import { oauth, openUrl, type OAuthListenerConfig, type Unlisten } from '../shell/bridge'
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

/** The platform operations of the desktop flow. */
export interface LoopbackPlatform {
  startListener(config: OAuthListenerConfig): Promise<number>
  cancelListener(port: number): Promise<unknown>
  onRedirect(handler: (address: string) => void): Promise<Unlisten>
  openInBrowser(url: string): Promise<unknown>
}

export const desktopPlatform: LoopbackPlatform = {
  startListener: (config) => oauth.start(config),
  cancelListener: (port) => oauth.cancel(port),
  onRedirect: (handler) => oauth.onUrl(handler),
  openInBrowser: (url) => openUrl(url),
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
 * The desktop flow: listener, authorization address, system browser, code, session. Whatever
 * happens once the listener runs, it stops listening and cancels the listener at the end.
 */
export async function desktopGoogleSignIn(
  service: SyncService,
  platform: LoopbackPlatform = desktopPlatform,
): Promise<void> {
  const port = await platform.startListener({ ports: LOOPBACK_PORTS, response: ANSWER_PAGE })
  let stopListening: Unlisten | undefined
  let timer: ReturnType<typeof setTimeout> | undefined
  try {
    let settle!: { resolve: (code: string) => void; reject: (reason: unknown) => void }
    const code = new Promise<string>((resolve, reject) => {
      settle = { resolve, reject }
    })
    // The wait may end before anyone awaits it (a time-out while the address is being asked for).
    code.catch(() => {})
    let answered = false
    stopListening = await platform.onRedirect((address) => {
      if (answered) return
      answered = true
      try {
        settle.resolve(codeOfRedirect(address))
      } catch (failure) {
        settle.reject(failure)
      }
    })
    timer = setTimeout(() => settle.reject(new Error(GOOGLE_TIMEOUT_TEXT)), GOOGLE_WAIT_MS)
    const address = await service.googleAuthorizationUrl(`http://127.0.0.1:${port}`)
    await platform.openInBrowser(address)
    await service.exchangeCode(await code)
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
