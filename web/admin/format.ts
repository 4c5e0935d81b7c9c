// Text forms of sizes and times on the administrator page.

const KB = 1024
const MB = 1024 * 1024
const DAY_MS = 86_400_000
// Made once: building a formatter per call costs more than the rest of a table row.
const clockTime = new Intl.DateTimeFormat('ko-KR', { hour: '2-digit', minute: '2-digit' })
const shortDate = new Intl.DateTimeFormat('ko-KR', { year: '2-digit', month: '2-digit', day: '2-digit' })

/** Bytes in base 1024: "1023 B", "1.5 KB", "1.0 MB"; megabytes are the largest unit. */
export function formatBytes(bytes: number): string {
  if (bytes < KB) return `${bytes} B`
  if (bytes < MB) return `${(bytes / KB).toFixed(1)} KB`
  return `${(bytes / MB).toFixed(1)} MB`
}

/**
 * A time as "오늘 14:05" when it is less than a whole day old (or in the future), else as the short
 * date with the number of days since; "—" for no time or one that cannot be read.
 */
export function formatWhen(value: string | null | undefined, now: number = Date.now()): string {
  if (!value) return '—'
  const time = new Date(value)
  if (Number.isNaN(time.getTime())) return '—'
  const days = Math.floor((now - time.getTime()) / DAY_MS)
  if (days <= 0) return `오늘 ${clockTime.format(time)}`
  return `${shortDate.format(time)} (${days}일 전)`
}
