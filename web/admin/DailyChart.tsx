// The 30-day chart: per day a pair of bars, active users and sign-ups, scaled against the largest
// value of either (at least 1), with a date under every fifth column and the last.
import type { DailyEntry } from './admin-stats'

const LABEL_EVERY = 5

/** "M/D" of a "YYYY-MM-DD" day; a day in another form is shown as it came. */
export function dayLabel(day: string): string {
  const parts = /^\d{4}-(\d{1,2})-(\d{1,2})/.exec(day)
  return parts ? `${Number(parts[1])}/${Number(parts[2])}` : day
}

/**
 * The largest `active` or `signups` of any day, at least 1. A loop, not a spread into Math.max:
 * the engine takes only so many arguments, and a long list would throw.
 */
export function largestDailyValue(daily: readonly DailyEntry[]): number {
  let most = 1
  for (const day of daily) most = Math.max(most, day.active, day.signups)
  return most
}

export function DailyChart({ daily }: { daily: readonly DailyEntry[] }) {
  const most = largestDailyValue(daily)
  const heightOf = (value: number) => `${(value / most) * 100}%`
  return (
    <section className="adm-panel">
      <h2>최근 30일</h2>
      <div className="adm-legend">
        <span className="active">활동 사용자</span>
        <span className="signups">가입</span>
        <span className="adm-dim">최대 {most}명</span>
      </div>
      <div className="adm-bars">
        {daily.map((d, index) => {
          const labelled = index % LABEL_EVERY === LABEL_EVERY - 1 || index === daily.length - 1
          return (
            <div key={index} className="adm-day" title={`${d.day} · 활동 ${d.active} · 가입 ${d.signups}`}>
              <div className="adm-pair">
                <span className="active" style={{ height: heightOf(d.active) }} />
                <span className="signups" style={{ height: heightOf(d.signups) }} />
              </div>
              <span className="adm-day-label">{labelled ? dayLabel(d.day) : ''}</span>
            </div>
          )
        })}
      </div>
    </section>
  )
}
