// The one place to sign in, sign up, sign out and sync by hand. Every operation goes through
// `callSync`, so in a desktop window all the work happens in the sync window.
import { useEffect, useState, type FormEvent, type MouseEvent } from 'react'
import { relativeTime } from '../core'
import { follow, isDesktop, openUrl } from '../shell/bridge'
import { mapAuthError } from './auth-errors'
import { buildSettings } from './build-settings'
import { GOOGLE_NOTICE_EVENT } from './google-sign-in'
import { errorText } from './SyncEngine'
import { callSync, initialSyncStatus, watchSyncStatus } from './sync-bridge'
import type { SyncStatus } from './status'

export const CONFIRMATION_SENT_TEXT = '확인 메일을 보냈어요. 메일의 링크를 누른 뒤 로그인하세요.'

type Mode = 'signIn' | 'signUp'

interface Message {
  text: string
  error: boolean
}

/** The status line of a signed-in user. */
export function syncStateText(status: SyncStatus, now: number = Date.now()): string {
  switch (status.state) {
    case 'syncing':
      return '동기화 중…'
    case 'offline':
      return '오프라인 — 연결되면 동기화해요'
    case 'error':
      return `오류: ${status.error ?? ''}`
    default:
      return status.lastSync ? `마지막 동기화 ${relativeTime(status.lastSync, now)}` : '동기화 대기 중'
  }
}

function siteAddress(path: string): string {
  return `${buildSettings.siteUrl.replace(/\/+$/, '')}${path}`
}

/** The privacy and terms pages live on the public site; a build that names none has no links. */
function PolicyLinks() {
  if (!buildSettings.siteUrl) return null
  return (
    <p className="muted policy">
      <a href={siteAddress('/privacy')} target="_blank" rel="noreferrer" onClick={openOutside}>
        개인정보처리방침
      </a>
      {' · '}
      <a href={siteAddress('/terms')} target="_blank" rel="noreferrer" onClick={openOutside}>
        이용약관
      </a>
    </p>
  )
}

/** On the desktop a link goes to the system browser rather than a tab of the program. */
function openOutside(event: MouseEvent<HTMLAnchorElement>): void {
  if (!isDesktop) return
  event.preventDefault()
  openUrl(event.currentTarget.href).catch((failure) => console.error('cannot open the link', failure))
}

function MessageLine({ message }: { message: Message | null }) {
  if (!message) return null
  return <p className={message.error ? 'msg err' : 'msg'}>{message.text}</p>
}

export function AccountView() {
  const [status, setStatus] = useState<SyncStatus>(initialSyncStatus)
  const [mode, setMode] = useState<Mode>('signIn')
  const [email, setEmail] = useState('')
  const [password, setPassword] = useState('')
  const [busy, setBusy] = useState(false)
  const [message, setMessage] = useState<Message | null>(null)
  const [googleWaiting, setGoogleWaiting] = useState(false)

  useEffect(() => watchSyncStatus(setStatus), [])
  // What the desktop sign-in asks of the user while it waits (the address to open by hand).
  useEffect(() => (isDesktop ? follow<string>(GOOGLE_NOTICE_EVENT, (text) => setMessage({ text, error: true })) : undefined), [])

  const run = async (operation: () => Promise<string | void>) => {
    setBusy(true)
    setMessage(null)
    try {
      const text = await operation()
      if (typeof text === 'string') setMessage({ text, error: false })
    } catch (failure) {
      setMessage({ text: mapAuthError(errorText(failure)), error: true })
    } finally {
      setBusy(false)
    }
  }

  if (!status.configured) {
    return <p className="muted">이 버전은 동기화 서버 없이 만들어졌어요. 메모는 이 기기에만 저장돼요.</p>
  }

  if (status.user) {
    return (
      <div className="account">
        <div className="account-user">
          <strong>{status.user.email ?? ''}</strong>
          <span className={`sync-state ${status.state}`}>{syncStateText(status)}</span>
        </div>
        <div className="buttons">
          <button
            type="button"
            disabled={busy || status.state === 'syncing'}
            onClick={() => run(async () => void (await callSync('syncNow')))}
          >
            지금 동기화
          </button>
          <button type="button" disabled={busy} onClick={() => run(async () => void (await callSync('signOut')))}>
            로그아웃
          </button>
        </div>
        <p className="muted">로그아웃해도 이 기기의 메모는 그대로 남아요.</p>
        <MessageLine message={message} />
      </div>
    )
  }

  const signInWithGoogle = () =>
    run(async () => {
      // On the desktop the sign-in waits for the system browser, and the user may stop waiting.
      setGoogleWaiting(isDesktop)
      try {
        await callSync('signInWithGoogle')
        // A notice shown while it waited (the address to open by hand) has done its work.
        setMessage(null)
      } finally {
        setGoogleWaiting(false)
      }
    })

  const cancelGoogle = () => {
    callSync('cancelGoogleSignIn').catch((failure) => console.error('cannot cancel the Google sign-in', failure))
  }

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault()
    if (mode === 'signIn') {
      void run(async () => void (await callSync('signIn', email, password)))
      return
    }
    void run(async () => {
      const needsConfirmation = await callSync('signUp', email, password)
      if (needsConfirmation !== true) return
      setMode('signIn')
      return CONFIRMATION_SENT_TEXT
    })
  }

  return (
    <div className="account">
      <p className="muted">로그인하면 PC·웹·휴대폰에서 같은 메모를 쓸 수 있어요.</p>
      <button type="button" className="google" disabled={busy} onClick={signInWithGoogle}>
        <span className="g">G</span>
        {' Google로 계속하기'}
      </button>
      {googleWaiting && (
        <button type="button" className="link" onClick={cancelGoogle}>
          구글 로그인 취소
        </button>
      )}
      <div className="or">또는 이메일</div>
      <form onSubmit={submit}>
        <input
          type="email"
          required
          placeholder="이메일"
          autoComplete="email"
          value={email}
          onChange={(event) => setEmail(event.target.value)}
        />
        <input
          type="password"
          required
          minLength={6}
          placeholder="비밀번호 (6자 이상)"
          autoComplete={mode === 'signIn' ? 'current-password' : 'new-password'}
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
        <button type="submit" className="primary" disabled={busy}>
          {mode === 'signIn' ? '로그인' : '회원가입'}
        </button>
      </form>
      <button type="button" className="link" onClick={() => setMode(mode === 'signIn' ? 'signUp' : 'signIn')}>
        {mode === 'signIn' ? '계정이 없나요? 회원가입' : '이미 계정이 있나요? 로그인'}
      </button>
      <MessageLine message={message} />
      <PolicyLinks />
    </div>
  )
}
