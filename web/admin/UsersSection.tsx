// The users section: the count, the search, the sort choice and the table of every user shown.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react'
import type { AdminUser } from './admin-stats'
import { formatBytes, formatWhen } from './format'
import { rowOffsets, rowRange } from './row-window'
import { SORT_ORDERS, searchUsers, sortUsers, type SortKey } from './users'

const COLUMNS = 8
// Rows are put in the page this far beyond the visible part, above and below; the view is
// followed in steps of half that, so a scroll re-renders only when it leaves the margin.
const MARGIN_PX = 800
const VIEW_STEP_PX = MARGIN_PX / 2

// A row with a name and an e-mail has three lines in its first cell, every other row two; rows
// never wrap, so these two heights, measured once shown, place every row.
type RowShape = 'three' | 'two'
const shapeOf = (user: AdminUser): RowShape => (user.name !== null && user.email !== null ? 'three' : 'two')
const FIRST_GUESS: Record<RowShape, number> = { three: 66, two: 50 }

const PROVIDER_NAMES: Record<string, string> = { google: '구글', email: '이메일' }

function copyId(id: string): void {
  navigator.clipboard?.writeText(id).catch(() => {
    // Nothing to tell: the id stays on screen to be copied by hand.
  })
}

const UserRow = memo(function UserRow({ user }: { user: AdminUser }) {
  return (
    <tr>
      <td>
        <div className="adm-user">
          <b>{user.name ?? user.email ?? '(이름 없음)'}</b>
          {user.name !== null && user.email !== null && <span className="adm-user-email">{user.email}</span>}
          <code title="클릭해서 복사" onClick={() => copyId(user.id)}>
            {user.id}
          </code>
        </div>
      </td>
      <td>
        {formatWhen(user.created_at)}
        <div className="adm-dim">{PROVIDER_NAMES[user.provider] ?? user.provider}</div>
      </td>
      <td>{formatWhen(user.last_sign_in_at)}</td>
      <td>{formatWhen(user.last_activity)}</td>
      <td className="num">{user.notes}</td>
      <td className="num">{user.trash}</td>
      <td className="num">{user.tombstones}</td>
      <td className="num">{formatBytes(user.bytes)}</td>
    </tr>
  )
})

function Gap({ height }: { height: number }) {
  return (
    <tr className="adm-gap" aria-hidden="true" style={{ height }}>
      <td colSpan={COLUMNS} />
    </tr>
  )
}

/** The part of the window's height that the table body covers, in the body's own coordinates. */
function viewOf(body: HTMLElement | null): { top: number; bottom: number } {
  const top = body ? -body.getBoundingClientRect().top : 0
  const step = (y: number) => Math.floor(y / VIEW_STEP_PX) * VIEW_STEP_PX
  return { top: step(top), bottom: step(top + window.innerHeight) + VIEW_STEP_PX }
}

/** The rows of `shown` to put in the page for the part of the table in view. */
function useRowWindow(shown: readonly AdminUser[]) {
  const body = useRef<HTMLTableSectionElement>(null)
  const [view, setView] = useState(() => viewOf(null))
  const [heights, setHeights] = useState(FIRST_GUESS)

  useEffect(() => {
    let frame = 0
    const follow = () => {
      cancelAnimationFrame(frame)
      frame = requestAnimationFrame(() => {
        const next = viewOf(body.current)
        setView((known) => (known.top === next.top && known.bottom === next.bottom ? known : next))
      })
    }
    follow()
    window.addEventListener('scroll', follow, { passive: true })
    window.addEventListener('resize', follow)
    return () => {
      cancelAnimationFrame(frame)
      window.removeEventListener('scroll', follow)
      window.removeEventListener('resize', follow)
    }
  }, [])

  const offsets = useMemo(() => rowOffsets(shown.map((user) => heights[shapeOf(user)])), [shown, heights])
  const { start, end } = rowRange(offsets, view.top - MARGIN_PX, view.bottom + MARGIN_PX)

  useLayoutEffect(() => {
    // The first shown row of each shape gives its height; a change under a pixel is no change,
    // so measuring settles after one more render.
    const measured = { ...heights }
    const seen = new Set<RowShape>()
    const rendered = body.current?.querySelectorAll<HTMLTableRowElement>('tr:not(.adm-gap)') ?? []
    rendered.forEach((row, i) => {
      const user = shown[start + i]
      if (!user || seen.has(shapeOf(user))) return
      seen.add(shapeOf(user))
      const height = row.getBoundingClientRect().height
      if (height > 0) measured[shapeOf(user)] = height
    })
    const moved = (shape: RowShape) => Math.abs(measured[shape] - heights[shape]) >= 1
    if (moved('three') || moved('two')) setHeights(measured)
  })

  const total = offsets[offsets.length - 1]
  return { body, start, end, above: offsets[start], below: total - offsets[end] }
}

export function UsersSection({ users }: { users: readonly AdminUser[] }) {
  const [search, setSearch] = useState('')
  const [sortKey, setSortKey] = useState<SortKey>('last_activity')
  // Sorting first and searching the sorted list gives the same rows in the same order, and a
  // keystroke then only filters.
  const sorted = useMemo(() => sortUsers(users, sortKey), [users, sortKey])
  const shown = useMemo(() => searchUsers(sorted, search), [sorted, search])
  const count = shown.length === users.length ? `${users.length}` : `${shown.length} / ${users.length}`
  const rows = useRowWindow(shown)
  return (
    <section className="adm-panel">
      <div className="adm-panel-head">
        <h2>사용자 {count}</h2>
        <input
          className="adm-search"
          type="search"
          placeholder="이름·이메일·ID 검색"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <select className="adm-sort" value={sortKey} onChange={(event) => setSortKey(event.target.value as SortKey)}>
          {SORT_ORDERS.map((order) => (
            <option key={order.value} value={order.value}>
              {order.label}
            </option>
          ))}
        </select>
      </div>
      <div className="adm-table-wrap">
        <table className="adm-table">
          <thead>
            <tr>
              <th>사용자</th>
              <th>가입</th>
              <th>마지막 로그인</th>
              <th>마지막 활동</th>
              <th className="num">메모</th>
              <th className="num">휴지통</th>
              <th className="num">삭제 표시</th>
              <th className="num">용량</th>
            </tr>
          </thead>
          <tbody ref={rows.body}>
            {rows.above > 0 && <Gap height={rows.above} />}
            {shown.slice(rows.start, rows.end).map((user) => (
              <UserRow key={user.key} user={user} />
            ))}
            {rows.below > 0 && <Gap height={rows.below} />}
          </tbody>
        </table>
      </div>
      <p className="adm-note">
        활동 = 메모를 쓰거나 고친 시각 (읽기만 한 날은 안 잡힘). 용량 = 메모 내용(평문+서식) 크기.
      </p>
    </section>
  )
}
