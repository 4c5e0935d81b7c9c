import { describe, expect, test } from 'vitest'

import { whenProcessQuiet } from './process-quiet'

/** Runs the checks with each timer `late[i]` ms past its due time; answers the check that resolved. */
async function checksUntilQuiet(late: number[], options = { every: 100, slack: 15, inARow: 3 }) {
  let clock = 0
  let pending: (() => void) | null = null
  let resolved = false
  const quiet = whenProcessQuiet({
    ...options,
    now: () => clock,
    setTimer: (run, ms) => {
      pending = () => {
        clock += ms
        run()
      }
    },
  }).then(() => (resolved = true))
  for (let check = 0; check < late.length; check++) {
    clock += late[check]
    const run = pending!
    pending = null
    run()
    await Promise.resolve()
    if (resolved) {
      await quiet
      return check + 1
    }
  }
  return null
}

describe('waiting for the web process to be quiet', () => {
  test.each([
    { late: [0, 0, 0], quietAt: 3, what: 'timers on time from the start' },
    { late: [200, 90, 0, 0, 0], quietAt: 5, what: 'late timers while other pages start, then on time' },
    { late: [0, 0, 40, 0, 0, 0], quietAt: 6, what: 'one late timer starts the count again' },
    { late: [15, 15, 15], quietAt: 3, what: 'late within the slack' },
    { late: [0, 16, 0, 16, 0], quietAt: null, what: 'never enough in a row' },
  ])('$what', async ({ late, quietAt }) => {
    expect(await checksUntilQuiet(late)).toBe(quietAt)
  })
})
