// The administrator page of the hosted web app: usage figures and users of the sync service, for
// an account the service accepts as an administrator.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react'
import { serviceClient } from '../sync/service-client'
import type { AdminStats } from './admin-stats'
import { FORBIDDEN, loadAdminStats, type AdminService, type AdminSession } from './admin-service'
import { SummaryCards } from './cards'
import { DailyChart } from './DailyChart'
import { SectionBoundary } from './SectionBoundary'
import { UsersSection } from './UsersSection'

interface Who {
  user: string
  loading: boolean
  /** Absent for an account that may not see the figures: there is nothing to refresh. */
  onRefresh?: () => void
  onSignOut: () => void
}

export function AdminFrame({ who, children }: { who?: Who; children: ReactNode }) {
  return (
    <div className="adm">
      <header className="adm-head">
        <h1>
          Wisplet <span>관리자</span>
        </h1>
        {who && (
          <div className="adm-who">
            {who.onRefresh && (
              <button type="button" className="adm-btn" disabled={who.loading} onClick={who.onRefresh}>
                {who.loading ? '불러오는 중…' : '새로 고침'}
              </button>
            )}
            <span>{who.user}</span>
            <button type="button" className="adm-btn" onClick={who.onSignOut}>
              로그아웃
            </button>
          </div>
        )}
      </header>
      {children}
    </div>
  )
}

const message = (text: string, error = false) => <p className={error ? 'adm-msg error' : 'adm-msg'}>{text}</p>

/** The page against a given service, or none when the build has no service settings. */
export function AdminPage({ service }: { service: AdminService | null }) {
  // undefined while the stored session is still being read.
  const [session, setSession] = useState<AdminSession | null | undefined>(undefined)
  const [stats, setStats] = useState<AdminStats | null>(null)
  const [error, setError] = useState<string | null>(null)
  const [loading, setLoading] = useState(false)
  // Only the newest call may set the page; an older answer arriving late is dropped.
  const lastCall = useRef(0)

  useEffect(() => {
    document.title = 'Wisplet 관리자'
  }, [])

  useEffect(() => {
    if (!service) return
    let live = true
    service.auth
      .getSession()
      .then(({ data }) => live && setSession((known) => (known === undefined ? data.session : known)))
      .catch(() => live && setSession((known) => (known === undefined ? null : known)))
    const { data } = service.auth.onAuthStateChange((_event, next) => live && setSession(next))
    return () => {
      live = false
      data.subscription.unsubscribe()
    }
  }, [service])

  const load = useCallback(async () => {
    if (!service) return
    const call = ++lastCall.current
    setLoading(true)
    setError(null)
    const answer = await loadAdminStats(service)
    if (call !== lastCall.current) return
    setLoading(false)
    if ('stats' in answer) {
      setStats(answer.stats)
    } else {
      setStats(null)
      setError(answer.error)
    }
  }, [service])

  const token = session?.access_token
  useEffect(() => {
    if (token) void load()
  }, [token, load])

  if (!service) return <AdminFrame>{message('Supabase 설정이 없는 빌드예요.')}</AdminFrame>
  if (session === undefined) return <AdminFrame>{message('불러오는 중…')}</AdminFrame>
  if (session === null) {
    const signIn = () => {
      service.auth
        .signInWithOAuth({ provider: 'google', options: { redirectTo: `${window.location.origin}/admin/` } })
        .catch(() => {
          // The sign-in face stays; the provider's page is where a failure would be explained.
        })
    }
    return (
      <AdminFrame>
        <div className="adm-login">
          <p>관리자 계정으로 로그인하세요.</p>
          <button type="button" className="adm-btn primary" onClick={signIn}>
            구글로 로그인
          </button>
        </div>
      </AdminFrame>
    )
  }

  const signOut = () => {
    lastCall.current++
    setStats(null)
    setError(null)
    setLoading(false)
    service.auth.signOut().catch(() => {})
  }
  const user = session.user.email || session.user.id
  if (error === FORBIDDEN) {
    return (
      <AdminFrame who={{ user, loading, onSignOut: signOut }}>{message('이 계정은 관리자가 아니에요.')}</AdminFrame>
    )
  }
  return (
    <AdminFrame who={{ user, loading, onRefresh: () => void load(), onSignOut: signOut }}>
      {error !== null && message(`불러오지 못했어요: ${error}`, true)}
      {stats ? (
        <>
          <SummaryCards stats={stats} />
          <SectionBoundary resetOn={stats} failed="최근 30일 차트를 그리지 못했어요.">
            <DailyChart daily={stats.daily} />
          </SectionBoundary>
          <UsersSection users={stats.users} />
        </>
      ) : (
        error === null && message('불러오는 중…')
      )}
    </AdminFrame>
  )
}

/** The administrator page with the page's own service client. */
export function AdminConsole() {
  // The service client is a full client of the service; the page needs only the part typed above.
  return <AdminPage service={serviceClient() as unknown as AdminService | null} />
}
