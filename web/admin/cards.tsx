// The summary section: three count cards and the storage card with its meter.
import type { AdminStats } from './admin-stats'
import { formatBytes } from './format'

/** The free plan's database size, and the size at which the operator should act. */
export const STORAGE_LIMIT_BYTES = 524_288_000
export const STORAGE_WARNING_BYTES = 314_572_800
const WARNING_AT_PERCENT = 60
const SMALLEST_BAR_PERCENT = 0.5

export function StatCard({ label, value, below }: { label: string; value: number; below: string }) {
  return (
    <div className="adm-card">
      <span className="adm-card-label">{label}</span>
      <span className="adm-card-value">{value.toLocaleString()}</span>
      <span className="adm-card-below">{below}</span>
    </div>
  )
}

export function StorageCard({ dbBytes, notesBytes }: { dbBytes: number; notesBytes: number }) {
  const percent = Math.min((dbBytes / STORAGE_LIMIT_BYTES) * 100, 100)
  const level = dbBytes >= STORAGE_WARNING_BYTES ? 'warn' : 'ok'
  return (
    <div className={`adm-card storage ${level}`}>
      <span className="adm-card-label">DB 용량 (무료 500MB)</span>
      <span className="adm-card-value">{formatBytes(dbBytes)}</span>
      <div
        className="adm-meter"
        role="meter"
        aria-valuenow={Math.round(percent)}
        aria-valuemin={0}
        aria-valuemax={100}
      >
        <span className="adm-meter-bar" style={{ width: `${Math.max(percent, SMALLEST_BAR_PERCENT)}%` }} />
        <span className="adm-meter-mark" style={{ left: `${WARNING_AT_PERCENT}%` }} title="300MB: 정리나 유료 전환 검토" />
      </div>
      <span className="adm-card-below">
        {percent.toFixed(1)}% 사용 · 메모 표 {formatBytes(notesBytes)}
      </span>
    </div>
  )
}

export function SummaryCards({ stats }: { stats: AdminStats }) {
  const s = stats.summary
  return (
    <section className="adm-cards">
      <StatCard label="전체 사용자" value={s.users} below={`신규 7일 ${s.new7} · 30일 ${s.new30}`} />
      <StatCard label="활동 사용자 (7일)" value={s.active7} below={`1일 ${s.active1} · 30일 ${s.active30}`} />
      <StatCard label="메모" value={s.notes} below={`휴지통 ${s.trash} · 삭제 표시 ${s.tombstones}`} />
      <StorageCard dbBytes={stats.db_bytes} notesBytes={stats.notes_bytes} />
    </section>
  )
}
