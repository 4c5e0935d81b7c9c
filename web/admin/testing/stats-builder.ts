// Small builders of `admin_stats` answers for tests and the benchmark.

export interface UserFields {
  id?: string
  name?: string | null
  email?: string | null
  provider?: string
  created_at?: string | null
  last_sign_in_at?: string | null
  last_activity?: string | null
  notes?: number
  trash?: number
  tombstones?: number
  bytes?: number
}

export function user(id: string, fields: UserFields = {}) {
  return {
    id,
    name: null,
    email: `${id}@example.com`,
    provider: 'email',
    created_at: '2026-11-01T09:00:00Z',
    last_sign_in_at: null,
    last_activity: null,
    notes: 0,
    trash: 0,
    tombstones: 0,
    bytes: 0,
    ...fields,
  }
}

/** `count` days ending on 2026-12-15, oldest first, with the values `at(index)` gives. */
export function days(count: number, at: (index: number) => { active: number; signups: number } = () => ({ active: 0, signups: 0 })) {
  const last = Date.UTC(2026, 11, 15)
  return Array.from({ length: count }, (_, i) => ({
    day: new Date(last - (count - 1 - i) * 86_400_000).toISOString().slice(0, 10),
    ...at(i),
  }))
}

export function stats(fields: Record<string, unknown> = {}) {
  return {
    summary: { users: 1234, new7: 5, new30: 40, active1: 3, active7: 17, active30: 90, notes: 56789, trash: 12, tombstones: 7 },
    db_bytes: 52_428_800,
    notes_bytes: 1_572_864,
    daily: days(30, (i) => ({ active: i % 7, signups: i % 3 })),
    users: [user('u1', { name: '김하나' }), user('u2')],
    ...fields,
  }
}
