// The answer of the service procedure `admin_stats`, read defensively: the page renders whatever
// arrives, so a missing field, a null or a text where a number belongs becomes an empty value
// instead of an exception in the middle of rendering.

export interface AdminSummary {
  users: number
  new7: number
  new30: number
  active1: number
  active7: number
  active30: number
  notes: number
  trash: number
  tombstones: number
}

export interface DailyEntry {
  day: string
  active: number
  signups: number
}

export interface AdminUser {
  /** Unique among the rows of one answer, for rendering; the service's ids may repeat in bad data. */
  key: string
  id: string
  name: string | null
  email: string | null
  provider: string
  created_at: string | null
  last_sign_in_at: string | null
  last_activity: string | null
  notes: number
  trash: number
  tombstones: number
  bytes: number
}

export interface AdminStats {
  summary: AdminSummary
  db_bytes: number
  notes_bytes: number
  daily: DailyEntry[]
  users: AdminUser[]
}

type Fields = Record<string, unknown>

const fieldsOf = (value: unknown): Fields =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Fields) : {}

const count = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0)

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null)

// A blank name or e-mail is shown as a missing one, so the row falls back to the next of the two.
const shownTextOrNull = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null)

const listOf = (value: unknown): Fields[] => (Array.isArray(value) ? value.map(fieldsOf) : [])

const SUMMARY_FIELDS = ['users', 'new7', 'new30', 'active1', 'active7', 'active30', 'notes', 'trash', 'tombstones'] as const

function readUser(fields: Fields, index: number): AdminUser {
  const id = typeof fields.id === 'string' ? fields.id : fields.id == null ? '' : String(fields.id)
  return {
    key: `${index}:${id}`,
    id,
    name: shownTextOrNull(fields.name),
    email: shownTextOrNull(fields.email),
    provider: textOrNull(fields.provider) ?? '',
    created_at: textOrNull(fields.created_at),
    last_sign_in_at: textOrNull(fields.last_sign_in_at),
    last_activity: textOrNull(fields.last_activity),
    notes: count(fields.notes),
    trash: count(fields.trash),
    tombstones: count(fields.tombstones),
    bytes: count(fields.bytes),
  }
}

/** The statistics in `answer`, every field present and of its type. */
export function readAdminStats(answer: unknown): AdminStats {
  const fields = fieldsOf(answer)
  const summaryFields = fieldsOf(fields.summary)
  const summary = Object.fromEntries(SUMMARY_FIELDS.map((name) => [name, count(summaryFields[name])])) as unknown as AdminSummary
  return {
    summary,
    db_bytes: count(fields.db_bytes),
    notes_bytes: count(fields.notes_bytes),
    daily: listOf(fields.daily).map((day) => ({
      day: textOrNull(day.day) ?? '',
      active: count(day.active),
      signups: count(day.signups),
    })),
    users: listOf(fields.users).map(readUser),
  }
}
