// Search and sort of the users table, over the whole list the service sent.
import type { AdminUser } from './admin-stats'

export type SortKey = 'last_activity' | 'created_at' | 'notes' | 'bytes' | 'name'

const byName = new Intl.Collator('ko')

const timeOf = (value: string | null): number => {
  const time = value ? Date.parse(value) : 0
  return Number.isNaN(time) ? 0 : time
}

const nameOf = (user: AdminUser): string => user.name ?? user.email ?? ''

export const SORT_ORDERS: ReadonlyArray<{
  value: SortKey
  label: string
  compare: (a: AdminUser, b: AdminUser) => number
}> = [
  { value: 'last_activity', label: '최근 활동순', compare: (a, b) => timeOf(b.last_activity) - timeOf(a.last_activity) },
  { value: 'created_at', label: '최근 가입순', compare: (a, b) => timeOf(b.created_at) - timeOf(a.created_at) },
  { value: 'notes', label: '메모 많은 순', compare: (a, b) => b.notes - a.notes },
  { value: 'bytes', label: '용량 큰 순', compare: (a, b) => b.bytes - a.bytes },
  { value: 'name', label: '이름순', compare: (a, b) => byName.compare(nameOf(a), nameOf(b)) },
]

/** The users whose name, e-mail or id contains the search text, case aside. */
export function searchUsers(users: readonly AdminUser[], search: string): readonly AdminUser[] {
  const needle = search.trim().toLowerCase()
  if (needle === '') return users
  return users.filter((user) =>
    [user.name, user.email, user.id].some((text) => text !== null && text.toLowerCase().includes(needle)),
  )
}

/** A sorted copy; the sort is stable, so equals keep the service's order. */
export function sortUsers(users: readonly AdminUser[], key: SortKey): AdminUser[] {
  const order = SORT_ORDERS.find((o) => o.value === key) ?? SORT_ORDERS[0]
  return [...users].sort(order.compare)
}
