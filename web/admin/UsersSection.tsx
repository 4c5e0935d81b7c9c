// The users section: the count, the search, the sort choice and the table of every user shown.
import { memo, useMemo, useState } from 'react'
import type { AdminUser } from './admin-stats'
import { formatBytes, formatWhen } from './format'
import { SORT_ORDERS, searchUsers, sortUsers, type SortKey } from './users'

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

export function UsersSection({ users }: { users: readonly AdminUser[] }) {
  const [search, setSearch] = useState('')
  const [sortKey, setSortKey] = useState<SortKey>('last_activity')
  const shown = useMemo(() => sortUsers(searchUsers(users, search), sortKey), [users, search, sortKey])
  const count = shown.length === users.length ? `${users.length}` : `${shown.length} / ${users.length}`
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
          <tbody>
            {shown.map((user) => (
              <UserRow key={user.key} user={user} />
            ))}
          </tbody>
        </table>
      </div>
      <p className="adm-note">
        활동 = 메모를 쓰거나 고친 시각 (읽기만 한 날은 안 잡힘). 용량 = 메모 내용(평문+서식) 크기.
      </p>
    </section>
  )
}
