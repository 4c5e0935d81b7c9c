import { describe, expect, it } from 'vitest'
import { formatBytes, formatWhen } from './format'

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_576, '1.0 MB'],
    [314_572_800, '300.0 MB'],
    // No unit above megabytes.
    [5 * 1024 ** 3, '5120.0 MB'],
  ])('%d bytes → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text)
  })
})

describe('formatWhen', () => {
  // Built from local calendar parts, so the cases mean the same in every time zone.
  const now = new Date(2026, 11, 15, 9, 30).getTime()
  const hour = 3_600_000

  it.each([
    ['one minute ago', new Date(2026, 11, 15, 9, 29), '09:29'],
    ['23 hours ago, on the previous calendar day', new Date(now - 23 * hour), '10:30'],
    ['in the future', new Date(2026, 11, 17, 15, 4), '03:04'],
  ])('%s is today with the clock time', (_case, time, clock) => {
    const text = formatWhen(time.toISOString(), now)
    expect(text.startsWith('오늘 ')).toBe(true)
    expect(text).toContain(clock)
    expect(text).not.toContain('전)')
  })

  it.each([
    ['a whole day ago', new Date(now - 24 * hour), '26. 12. 14.', '(1일 전)'],
    ['three and a half days ago', new Date(now - 84 * hour), '26. 12. 11.', '(3일 전)'],
    ['a year ago', new Date(2025, 11, 15, 9, 30), '25. 12. 15.', '(365일 전)'],
  ])('%s is the short date and the days since', (_case, time, date, since) => {
    const text = formatWhen(time.toISOString(), now)
    expect(text.startsWith(date)).toBe(true)
    expect(text.endsWith(` ${since}`)).toBe(true)
  })

  it.each([[null], [undefined], [''], ['not a time']])('%j is a dash', (value) => {
    expect(formatWhen(value, now)).toBe('—')
  })
})
