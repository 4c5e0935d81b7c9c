// Two devices of one user on one service, each engine on its own triggers (local changes,
// realtime, the periodic timer), with clocks that disagree: random edits, trashes and purges on
// both must end with every edit that is newest by the merge rule on both devices.
import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import type { Note } from '../core'
import { drain, useEngineClock } from './testing/engine-harness'
import { FakeService } from './testing/fake-service'
import { MemoryDevice } from './testing/memory-device'

beforeEach(() => useEngineClock())
afterEach(() => vi.useRealTimers())

/** A small seeded generator, so a failing table row can be replayed. */
function random(seed: number): () => number {
  let state = seed >>> 0
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0
    return state / 2 ** 32
  }
}

const comparable = (notes: readonly Note[]) =>
  Object.fromEntries(
    [...notes].sort((a, b) => (a.id < b.id ? -1 : 1)).map((n) => [n.id, [n.body, n.deleted, n.purged === true, n.updatedAt]]),
  )

it.each([
  ['10 minutes behind and 10 minutes ahead', -600_000, 600_000, 1],
  ['right and an hour behind', 0, -3_600_000, 2],
  ['5 s apart', 0, 5_000, 3],
])('devices with clocks %s lose no newest edit, and never say "idle" with a change unsent', async (_name, offsetA, offsetB, seed) => {
  const service = new FakeService()
  service.session = { user: { id: 'u1', email: 'u1@example.com' } }
  const devices = [new MemoryDevice(service, offsetA), new MemoryDevice(service, offsetB)]

  // Whenever a sync ends in "idle", the service must hold every note of that device at least as
  // new as the device holds it: no edit is made while a sync runs here.
  const unsentAtIdle: string[] = []
  for (const [which, device] of devices.entries()) {
    let previous = device.engine.status.state
    device.watch((status) => {
      if (status.state === 'idle' && previous === 'syncing') {
        for (const note of device.held()) {
          const row = service.rows.get(note.id)
          if (!row || row.updated_at < note.updatedAt) unsentAtIdle.push(`device ${which}: ${note.id} at ${note.updatedAt}`)
        }
      }
      previous = status.state
    })
  }
  for (const device of devices) await device.engine.start()
  await drain()

  const next = random(seed)
  const newest = new Map<string, Note>()
  let made = 0
  for (let step = 0; step < 150; step++) {
    const which = next() < 0.5 ? 0 : 1
    const device = devices[which]
    const live = device.held().filter((n) => n.purged !== true)
    const roll = next()
    let changed: Note
    if (live.length === 0 || roll < 0.25) {
      changed = device.edit(`n${made++}-${which}`, { body: `made on ${which}` })
    } else {
      const target = live[Math.floor(next() * live.length)]
      if (roll < 0.7) changed = device.edit(target.id, { body: `${target.id} edited on ${which} at step ${step}` })
      else if (roll < 0.9) changed = device.edit(target.id, { deleted: !target.deleted })
      else changed = device.edit(target.id, { purged: true, body: '', tags: [] })
    }
    const before = newest.get(changed.id)
    if (!before || before.updatedAt < changed.updatedAt) newest.set(changed.id, changed)
    await vi.advanceTimersByTimeAsync(Math.floor(next() * 3000))
  }
  // Every pending trigger, then two periods of the sync timer.
  await vi.advanceTimersByTimeAsync(120_000)
  await drain()

  expect(unsentAtIdle).toEqual([])
  const expected = comparable([...newest.values()])
  for (const device of devices) expect(comparable(device.held())).toEqual(expected)
  for (const device of devices) expect(device.engine.status).toMatchObject({ state: 'idle', error: null })
})
