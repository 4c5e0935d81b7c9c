import { describe, expect, test, vi } from 'vitest'

import { whenIdle } from './editor-loader'

/** A window without an idle callback, whose timers the test runs by hand, on time or late. */
function timerWindow() {
  const clock = { now: 0 }
  let pending: { at: number; run: () => void } | null = null
  const win = {
    setTimeout: ((run: () => void, ms: number) => {
      pending = { at: clock.now + ms, run }
      return 1
    }) as unknown as typeof setTimeout,
    clearTimeout: (() => {
      pending = null
    }) as unknown as typeof clearTimeout,
  }
  /** Runs the waiting timer `late` ms after it was due. */
  const fire = (late: number) => {
    const timer = pending!
    pending = null
    clock.now = timer.at + late
    timer.run()
  }
  return { win, clock, fire, waiting: () => pending !== null }
}

describe('waiting for an idle page without an idle callback', () => {
  test.each([
    ['three timers on time', [0, 5, 20], true],
    ['a late one starts the count again', [0, 0, 300, 0, 0], false],
    ['…and three on time after it end the wait', [0, 0, 300, 0, 0, 0], true],
  ])('%s', (_name, lateness, idle) => {
    const t = timerWindow()
    const callback = vi.fn()
    whenIdle(t.win, callback, () => t.clock.now)
    for (const late of lateness) t.fire(late)
    expect(callback).toHaveBeenCalledTimes(idle ? 1 : 0)
    expect(t.waiting()).toBe(!idle)
  })

  test('a page that stays busy loads it after ten seconds anyway; calling it off stops the wait', () => {
    const busy = timerWindow()
    const callback = vi.fn()
    whenIdle(busy.win, callback, () => busy.clock.now)
    while (busy.waiting()) busy.fire(400)
    expect(callback).toHaveBeenCalledTimes(1)
    expect(busy.clock.now).toBeGreaterThanOrEqual(10_000)
    expect(busy.clock.now).toBeLessThan(10_600)

    const calledOff = timerWindow()
    whenIdle(calledOff.win, callback, () => calledOff.clock.now)()
    expect(calledOff.waiting()).toBe(false)
  })

  test('uses the browser\'s idle callback where there is one', () => {
    const requestIdleCallback = vi.fn((_callback: () => void, _options?: { timeout: number }) => 7)
    const cancelIdleCallback = vi.fn()
    const callback = vi.fn()
    const stop = whenIdle({ ...timerWindow().win, requestIdleCallback, cancelIdleCallback }, callback, () => 0)
    expect(requestIdleCallback).toHaveBeenCalledWith(callback, { timeout: 10_000 })
    stop()
    expect(cancelIdleCallback).toHaveBeenCalledWith(7)
  })
})
