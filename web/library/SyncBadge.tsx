import type { SyncStatus } from '../shell/page-modules'

/** The state class and text of the header's sync badge. */
export function syncBadgeState(status: SyncStatus): { className: string; text: string } {
  if (status.user === null) return { className: 'out', text: '로그인' }
  switch (status.state) {
    case 'syncing':
      return { className: 'syncing', text: '동기화 중' }
    case 'offline':
      return { className: 'offline', text: '오프라인' }
    case 'error':
      return { className: 'error', text: '동기화 오류' }
    default:
      return { className: 'idle', text: '동기화됨' }
  }
}

/** The sync state in the list header; nothing when sync is not configured. A click opens the account. */
export function SyncBadge({ status, onOpenAccount }: { status: SyncStatus; onOpenAccount: () => void }) {
  if (!status.configured) return null
  const { className, text } = syncBadgeState(status)
  const tooltip = status.error || status.user?.email || '로그인하고 동기화'
  return (
    <button type="button" className={`sync-badge ${className}`} title={tooltip} onClick={onOpenAccount}>
      <span className={`sync-dot ${className}`} />
      <span className="sync-text">{text}</span>
    </button>
  )
}
