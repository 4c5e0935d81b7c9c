// Search and sort of the users table, over the whole list the service sent. Both run at every
// change, so each does its costly part (reading times, lower-casing) once per user and call.
import type { AdminUser } from './admin-stats'

export type SortKey = 'last_activity' | 'created_at' | 'notes' | 'bytes' | 'name'

const byName = new Intl.Collator('ko')

const timeOf = (value: string | null): number => {
  const time = value ? Date.parse(value) : 0
  return Number.isNaN(time) ? 0 : time
}

/** Each order as a key to sort by, descending numbers or ascending text. */
export const SORT_ORDERS: ReadonlyArray<{
  value: SortKey
  label: string
  key: (user: AdminUser) => number | string
}> = [
  { value: 'last_activity', label: '최근 활동순', key: (u) => -timeOf(u.last_activity) },
  { value: 'created_at', label: '최근 가입순', key: (u) => -timeOf(u.created_at) },
  { value: 'notes', label: '메모 많은 순', key: (u) => -u.notes },
  { value: 'bytes', label: '용량 큰 순', key: (u) => -u.bytes },
  { value: 'name', label: '이름순', key: (u) => u.name ?? u.email ?? '' },
]

/** The users whose name, e-mail or id contains the search text, case aside; order kept. */
export function searchUsers(users: readonly AdminUser[], search: string): readonly AdminUser[] {
  const needle = search.trim().toLowerCase()
  if (needle === '') return users
  return users.filter((user) =>
    [user.name, user.email, user.id].some((text) => text !== null && text.toLowerCase().includes(needle)),
  )
}

/** A sorted copy; equals keep the service's order. */
export function sortUsers(users: readonly AdminUser[], sortKey: SortKey): AdminUser[] {
  const order = SORT_ORDERS.find((o) => o.value === sortKey) ?? SORT_ORDERS[0]
  const keys = users.map(order.key)
  const positions = users.map((_, i) => i)
  positions.sort((a, b) => {
    const x = keys[a]
    const y = keys[b]
    const difference = typeof x === 'number' ? x - (y as number) : byName.compare(x, y as string)
    return difference || a - b
  })
  return positions.map((i) => users[i])
}
