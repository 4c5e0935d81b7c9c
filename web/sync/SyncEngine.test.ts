import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { storeNotes as storeLocal, type Note } from '../core'
import { note } from '../core/testing/note-builder'
import { noteToRow } from './row-mapping'
import { SYNC_KEYS } from './sync-storage'
import { nextPullFrom, overlapStart } from './SyncEngine'
import { DAY, NOW, drain, endEngines, harness, manyNotes, useEngineClock } from './testing/engine-harness'
import { FakeService, serviceTime } from './testing/fake-service'
import { MemoryDevice } from './testing/memory-device'

beforeEach(() => useEngineClock())
afterEach(() => {
  endEngines()
  vi.useRealTimers()
  localStorage.clear()
})

const user1 = { id: 'u1', email: 'u1@example.com' }

/** The stored record of the versions the service holds, as stored, for a harness's storage. */
const versionsOf = (notes: Note[]) => JSON.stringify(Object.fromEntries(notes.map((n) => [n.id, n.updatedAt])))
const recordedVersions = (h: ReturnType<typeof harness>) => JSON.parse(h.key(SYNC_KEYS.versions) ?? 'null')

describe('without a service', () => {
  it('is not configured and never syncs, but forgets tombstones older than 30 days at start', async () => {
    const h = harness({
      configured: false,
      notes: [note('old', { purged: true, updatedAt: NOW - 31 * DAY }), note('recent', { purged: true, updatedAt: NOW - 29 * DAY })],
    })
    await h.engine.start()
    await drain()
    await h.engine.syncNow()
    await vi.advanceTimersByTimeAsync(120_000)
    expect(h.engine.status).toEqual({ configured: false, user: null, state: 'idle', lastSync: null, error: null })
    expect(h.stored().map((n) => n.id)).toEqual(['recent'])
    expect(h.counts).toMatchObject({ loads: 1, saves: [], drops: [['old']] })
    expect(h.key(SYNC_KEYS.pruned)).toBe(String(NOW))
  })

  it('prunes from the purged notes alone where storage loads them apart', async () => {
    const h = harness({
      configured: false,
      loadsPurged: true,
      notes: [note('old', { purged: true, updatedAt: NOW - 31 * DAY }), note('live', { updatedAt: NOW - 40 * DAY })],
    })
    await h.engine.start()
    await drain()
    expect(h.stored().map((n) => n.id)).toEqual(['live'])
    expect(h.counts).toMatchObject({ loads: 0, purgedLoads: 1, drops: [['old']] })
  })
})

describe('initial status', () => {
  it.each([
    ['missing', undefined, null],
    ['a time', '1700000000000', 1_700_000_000_000],
    ['zero', '0', null],
    ['not a number', 'soon', null],
  ])('lastSync with "wisplet.sync.last" %s', (_name, stored, expected) => {
    const h = harness({ storage: stored === undefined ? {} : { [SYNC_KEYS.last]: stored } })
    expect(h.engine.status).toEqual({ configured: true, user: null, state: 'idle', lastSync: expected, error: null })
  })
})

describe('push', () => {
  it('sends 1,200 notes in calls of 500, 500 and 200, then pulls every row and records their versions', async () => {
    const h = harness({ notes: manyNotes(1200, { hidden: true, onTop: false }) })
    await h.startSignedIn()
    expect(h.service.callsOf('pushNotes').map((call) => call.items.length)).toEqual([500, 500, 200])
    const sent = h.service.callsOf('pushNotes').flatMap((call) => call.items.map((item) => item.id))
    expect(sent).toEqual(manyNotes(1200).map((n) => n.id))
    expect(h.service.callsOf('pushNotes')[0].items[0]).not.toHaveProperty('hidden')
    expect(h.service.callsOf('pushNotes')[0].items[0]).not.toHaveProperty('onTop')
    expect(recordedVersions(h)).toEqual(JSON.parse(versionsOf(manyNotes(1200))))
    expect(h.service.count('pullPage')).toBeGreaterThan(0)
    expect(h.engine.status).toMatchObject({ state: 'idle', lastSync: NOW, error: null })
    expect(h.key(SYNC_KEYS.last)).toBe(String(NOW))
  })

  it('a failing second call leaves the first 500 on the service and no versions recorded; the next sync sends all again', async () => {
    const h = harness({ notes: manyNotes(1200) })
    h.service.failOn('pushNotes', 2, { message: 'push refused' })
    await h.startSignedIn()
    expect(h.service.callsOf('pushNotes').map((call) => call.items.length)).toEqual([500, 500])
    expect(h.service.rows.size).toBe(500)
    expect(h.key(SYNC_KEYS.versions)).toBeNull()
    expect(h.engine.status).toMatchObject({ state: 'error', error: 'push refused', lastSync: null })
    expect(h.service.count('pullPage')).toBe(0)

    h.service.clearCalls()
    await h.engine.syncNow()
    expect(h.service.callsOf('pushNotes').map((call) => call.items.length)).toEqual([500, 500, 200])
    expect(h.service.rows.size).toBe(1200)
    expect(h.engine.status.state).toBe('idle')
  })

  it('with storage that names its changes, a push after the first loads only the notes changed since; a failed one keeps them', async () => {
    const h = harness({ notes: manyNotes(50), reportsEveryChange: true })
    await h.startSignedIn()
    // The first push does not know what changed before it: it loads and sends every note.
    expect(h.service.callsOf('pushNotes').map((call) => call.items.length)).toEqual([50])
    h.service.clearCalls()
    h.loadsAsked.length = 0

    await h.writeLocal([note('n00003', { body: 'edited', updatedAt: NOW })])
    await vi.advanceTimersByTimeAsync(1_500)
    await drain()
    // The push loads the one changed note; the pull loads only the notes of the rows it brings
    // (its own row comes back, with those of the cursor's overlap), never the whole list.
    expect(h.loadsAsked[0]).toEqual(['n00003'])
    expect(h.loadsAsked).toHaveLength(2)
    expect(h.loadsAsked[1]).toContain('n00003')
    expect(h.service.callsOf('pushNotes').map((call) => call.items.map((item) => item.id))).toEqual([['n00003']])

    h.service.failOn('pushNotes', 1, { message: 'push refused' })
    await h.writeLocal([note('n00007', { updatedAt: NOW + 1 })])
    await vi.advanceTimersByTimeAsync(1_500)
    await drain()
    expect(h.engine.status.state).toBe('error')
    await h.writeLocal([note('n00009', { updatedAt: NOW + 2 })])
    await vi.advanceTimersByTimeAsync(1_500)
    await drain()
    expect(h.service.callsOf('pushNotes').at(-1)!.items.map((item) => item.id).sort()).toEqual(['n00007', 'n00009'])
  })

  it('sends every note whose version the service is not known to hold, whatever its time; deleted, purged and hidden ones included', async () => {
    const notes = [
      note('same', { updatedAt: NOW - 50 }),
      note('same-far-ahead', { updatedAt: NOW + 600_000 }),
      note('edited', { updatedAt: NOW - 10, deleted: true }),
      note('never-sent', { updatedAt: NOW - 3_600_000, purged: true, body: '' }),
      note('behind-the-record', { updatedAt: NOW - 20, hidden: true }),
      note('no-time', { updatedAt: Number.NaN }),
    ]
    const known = { 'same': NOW - 50, 'same-far-ahead': NOW + 600_000, 'edited': NOW - 11, 'behind-the-record': NOW - 19, 'gone': 5 }
    const h = harness({ notes, storage: { [SYNC_KEYS.versions]: JSON.stringify(known), [SYNC_KEYS.user]: 'u1' } })
    await h.startSignedIn()
    expect(h.service.callsOf('pushNotes').map((call) => call.items.map((item) => item.id))).toEqual([
      ['edited', 'never-sent', 'behind-the-record'],
    ])
    // The record holds what was sent and forgets notes no longer kept here.
    expect(recordedVersions(h)).toEqual({
      'same': NOW - 50, 'same-far-ahead': NOW + 600_000, 'edited': NOW - 10, 'never-sent': NOW - 3_600_000, 'behind-the-record': NOW - 20,
    })
  })

  it.each([
    ['missing', undefined],
    ['not JSON', '{'],
    ['a number, as an old watermark was', '99999999999999'],
    ['a list', '["a"]'],
    ['an entry that is no number', '{"a":"5"}'],
  ])('a record of versions that is %s counts as none: every note is sent', async (_name, stored) => {
    const h = harness({ notes: [note('a', { updatedAt: 5 })], storage: stored === undefined ? { [SYNC_KEYS.user]: 'u1' } : { [SYNC_KEYS.user]: 'u1', [SYNC_KEYS.versions]: stored } })
    await h.startSignedIn()
    expect(h.service.callsOf('pushNotes').map((call) => call.items.map((item) => item.id))).toEqual([['a']])
    expect(recordedVersions(h)).toEqual({ a: 5 })
  })

  it('sends 150,000 notes in slices of 500 and records every version', async () => {
    // Notes held in memory and a service that only counts: at this size the JSON of browser
    // storage and the fake's rows would only time themselves.
    const count = 150_000
    const service = new FakeService()
    service.session = { user: user1 }
    service.pullAnswer = () => []
    const slices: number[] = []
    service.pushNotes = async (items) => void slices.push(items.length)
    const device = new MemoryDevice(service, 0, manyNotes(count))
    await device.engine.start()
    await drain()
    expect(device.engine.status).toMatchObject({ state: 'idle', error: null })
    expect(slices).toEqual(Array.from({ length: count / 500 }, () => 500))
    expect(Object.keys(JSON.parse(device.key(SYNC_KEYS.versions)!))).toHaveLength(count)
  }, 300_000) // a bound for a hang only: on a loaded machine this much work takes a while

  it('maps notes to rows: missing html and colour as null, purged as a bool, times rounded halves up', () => {
    expect(noteToRow({ ...note('a'), createdAt: 10.5, updatedAt: 20.49, hidden: true, onTop: true })).toEqual({
      id: 'a', body: 'a body', html: null, tags: [], pinned: false, deleted: false, purged: false,
      color: null, created_at: 11, updated_at: 20,
    })
    expect(noteToRow({ ...note('b'), html: '<p>x</p>', color: 'navy', purged: true })).toMatchObject({
      html: '<p>x</p>', color: 'navy', purged: true,
    })
  })
})

describe('pull', () => {
  it.each([
    ['on the first sync', {}],
    ['again from a stored cursor at their write time', 'cursor'],
  ])('brings in 1,200 rows that share one write time %s', async (_name, mode) => {
    const h = harness()
    const rows = manyNotes(1200).map(noteToRow)
    h.service.writeRows(rows)
    const writeTime = serviceTime(h.service.clock - 1000)
    if (mode === 'cursor') {
      localStorage.setItem(SYNC_KEYS.user, 'u1')
      localStorage.setItem(SYNC_KEYS.cursor, writeTime)
    }
    await h.startSignedIn()
    expect(h.stored().map((n) => n.id)).toEqual(rows.map((row) => row.id))
    expect(h.key(SYNC_KEYS.cursor)).toBe(writeTime)
    // Every page starts strictly after the last row read, so no page is read twice.
    const pulls = h.service.callsOf('pullPage').map((call) => call.from)
    expect(pulls).toEqual([
      mode === 'cursor' ? overlapStart(writeTime) : { kind: 'from-start' },
      { kind: 'same-time', time: writeTime, id: rows[499].id },
      { kind: 'same-time', time: writeTime, id: rows[999].id },
      { kind: 'after-time', time: writeTime },
    ])
    expect(h.counts.saves.map((saved) => saved.length)).toEqual([500, 500, 200])
  })

  it('loads the local notes once per pull and saves in batches that grow with them', async () => {
    const h = harness()
    h.service.writeRows(manyNotes(20_000).map(noteToRow))
    await h.startSignedIn()
    expect(h.stored()).toHaveLength(20_000)
    const sizes = h.counts.saves.map((saved) => saved.length)
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(20_000)
    expect(sizes.length).toBeLessThan(20)
    // The prune at start, the push and the pull; the prune after the sync waits for its 24 h.
    expect(h.counts.loads).toBe(3)
  })

  it('an edit made here during a pull survives it, and the cursor moves only with what was saved', async () => {
    const h = harness({ notes: [note('n00600', { updatedAt: 1 })], storage: { [SYNC_KEYS.user]: 'u1', [SYNC_KEYS.versions]: versionsOf([note('n00600', { updatedAt: 1 })]) } })
    h.service.writeRows(manyNotes(700).map(noteToRow))
    const pull = h.service.pullPage.bind(h.service)
    h.service.pullPage = async (from) => {
      if (from.kind === 'same-time') {
        // The user edits a note that the next page brings in an older version of.
        await storeLocal([note('n00600', { updatedAt: 9_999_999, body: 'typed during the pull' })])
      }
      return pull(from)
    }
    await h.startSignedIn()
    expect(h.storedById().get('n00600')!.body).toBe('typed during the pull')
    expect(h.stored()).toHaveLength(700)
    // The pulled version was recorded, not the one typed: the next push sends the edit.
    h.service.pullPage = pull
    await h.engine.syncNow()
    expect(h.service.rows.get('n00600')!.body).toBe('typed during the pull')
  })

  it('a failed save leaves the cursor at the last saved page', async () => {
    const h = harness()
    h.service.writeRows(manyNotes(500).map(noteToRow))
    const firstTime = serviceTime(h.service.clock - 1000)
    h.service.writeRows(manyNotes(10).map((n) => noteToRow({ ...n, id: `z${n.id}` })))
    h.failSaves(new Error('disk full'), 2)
    await h.startSignedIn()
    expect(h.engine.status).toMatchObject({ state: 'error', error: 'disk full' })
    expect(h.key(SYNC_KEYS.cursor)).toBe(firstTime)
    expect(h.stored()).toHaveLength(500)
  })

  it('pages on past a full page into later write times', async () => {
    const h = harness()
    h.service.writeRows(manyNotes(700).map(noteToRow))
    h.service.writeRows(manyNotes(10).map((n) => noteToRow({ ...n, id: `later${n.id}` })))
    await h.startSignedIn()
    expect(h.stored()).toHaveLength(710)
    expect(h.key(SYNC_KEYS.cursor)).toBe(serviceTime(h.service.clock - 1000))
  })

  it('starts 5 s before the stored cursor, sent as ISO text with milliseconds', () => {
    expect(overlapStart('2026-01-01T00:00:10.123456+00:00')).toEqual({
      kind: 'after-time',
      time: '2026-01-01T00:00:05.123Z',
    })
    expect(overlapStart('garbage')).toEqual({ kind: 'from-start' })
  })

  it.each([
    ['a short page ends the pull', { kind: 'from-start' } as const, 3, null],
    ['an empty page ends the pull', { kind: 'after-time', time: 't0' } as const, 0, null],
    ['a full page drains its last write time', { kind: 'after-time', time: 't0' } as const, 500,
      { kind: 'same-time', time: 't9', id: 'r499' }],
    ['a short tie page moves past that time', { kind: 'same-time', time: 't9', id: 'r1' } as const, 3,
      { kind: 'after-time', time: 't9' }],
    ['an empty tie page moves past that time', { kind: 'same-time', time: 't9', id: 'r1' } as const, 0,
      { kind: 'after-time', time: 't9' }],
    ['a full tie page goes on after its last id', { kind: 'same-time', time: 't9', id: 'r1' } as const, 500,
      { kind: 'same-time', time: 't9', id: 'r499' }],
  ])('%s', (_name, from, count, expected) => {
    const rows = Array.from({ length: count }, (_, i) => ({ id: `r${i}`, server_updated_at: 't9' }))
    expect(nextPullFrom(from, rows)).toEqual(expected)
  })

  it('keeps a local note on a tie, takes a newer row but keeps hidden and onTop, adds new notes without them', async () => {
    const h = harness({
      notes: [
        note('tie', { updatedAt: 500, body: 'local tie' }),
        note('older', { updatedAt: 400, body: 'local old', hidden: true, onTop: false }),
        note('newer', { updatedAt: 900, body: 'local new' }),
      ],
      storage: { [SYNC_KEYS.user]: 'u1', [SYNC_KEYS.versions]: JSON.stringify({ tie: 500, older: 400, newer: 900 }) },
    })
    h.service.writeRows([
      noteToRow(note('tie', { updatedAt: 500, body: 'remote tie' })),
      noteToRow(note('older', { updatedAt: 600, body: 'remote', hidden: false, onTop: true })),
      noteToRow(note('newer', { updatedAt: 800, body: 'remote old' })),
      noteToRow(note('fresh', { updatedAt: 700, html: '<p>f</p>', color: 'blue', purged: true })),
    ])
    await h.startSignedIn()
    const stored = h.storedById()
    expect(stored.get('tie')!.body).toBe('local tie')
    expect(stored.get('older')).toEqual({ ...note('older', { updatedAt: 600, body: 'remote' }), hidden: true, onTop: false })
    expect(stored.get('newer')!.body).toBe('local new')
    expect(stored.get('fresh')).toEqual(note('fresh', { updatedAt: 700, html: '<p>f</p>', color: 'blue', purged: true }))
    expect(h.counts.saves).toHaveLength(1)
    // Ties and saved rows are recorded as what the service holds; an older row changes nothing.
    expect(recordedVersions(h)).toEqual({ tie: 500, older: 600, newer: 900, fresh: 700 })
  })

  it('maps or skips rows of wrong types and never lets them overwrite a newer local note', async () => {
    const bigHtml = `<p>${'x'.repeat(5 * 1024 * 1024)}</p>`
    const good = { body: 'b', pinned: false, deleted: false, purged: false, color: null, created_at: 1, server_updated_at: serviceTime(1) }
    const h = harness({
      notes: [note('kept', { updatedAt: 5000, body: 'local' })],
      storage: { [SYNC_KEYS.user]: 'u1', [SYNC_KEYS.versions]: JSON.stringify({ kept: 5000 }) },
    })
    h.service.pullAnswer = (from) => from.kind === 'from-start' ? [
      { ...good, id: 'null-tags', tags: null, html: null, updated_at: 10 },
      { ...good, id: 'text-time', tags: ['a', 3, null], updated_at: '20' },
      { ...good, id: 'no-time', tags: [], updated_at: 'later' },
      { ...good, id: 'null-time', tags: [], updated_at: null },
      { ...good, id: 'kept', tags: [], updated_at: 'NaN', body: 'bad' },
      { ...good, id: 'kept', tags: [], updated_at: '4000', body: 'older' },
      { ...good, id: 'big', tags: [], html: bigHtml, updated_at: 30 },
      { ...good, id: 'a/../b', tags: [], updated_at: 40 },
      { ...good, id: '..', tags: [], updated_at: 41 },
      { ...good, id: 7, tags: [], updated_at: 50 },
      { ...good, tags: [], updated_at: 50 },
      null,
      'row',
      { ...good, id: 'bad-fields', body: 12, tags: 'x', pinned: 'yes', html: 5, color: '', updated_at: 60 },
    ] : []
    await h.startSignedIn()
    expect(h.engine.status.state).toBe('idle')
    const stored = h.storedById()
    expect([...stored.keys()].sort()).toEqual(['..', 'a/../b', 'bad-fields', 'big', 'kept', 'null-tags', 'text-time'].sort())
    expect(stored.get('kept')).toEqual(note('kept', { updatedAt: 5000, body: 'local' }))
    expect(stored.get('null-tags')).toMatchObject({ tags: [], updatedAt: 10 })
    expect(stored.get('null-tags')).not.toHaveProperty('html')
    expect(stored.get('text-time')).toMatchObject({ tags: ['a'], updatedAt: 20 })
    expect(stored.get('big')!.html).toBe(bigHtml)
    expect(stored.get('bad-fields')).toEqual({ id: 'bad-fields', body: '', tags: [], pinned: false, deleted: false, createdAt: 1, updatedAt: 60 })
  })

  it.each([
    ['an error answer', (h: ReturnType<typeof harness>) => h.service.failOn('pullPage', 2, { message: 'pull broke' }), 'pull broke'],
    ['an answer that is no list', (h: ReturnType<typeof harness>) => {
      let calls = 0
      const real = h.service.pullPage.bind(h.service)
      h.service.pullPage = async (from) => (++calls === 2 ? ({ rows: 'nope' } as never) : real(from))
    }, 'the service answered a pull with something other than rows'],
  ])('%s mid-pull ends in "error", keeps the pages saved and their cursor', async (_name, breakIt, message) => {
    const h = harness()
    h.service.writeRows(manyNotes(500).map(noteToRow))
    h.service.writeRows(manyNotes(3).map((n) => noteToRow({ ...n, id: `late-${n.id}` })))
    breakIt(h)
    await h.startSignedIn()
    expect(h.engine.status).toMatchObject({ state: 'error', error: message })
    expect(h.stored()).toHaveLength(500)
    expect(h.key(SYNC_KEYS.cursor)).toBe(serviceTime(Date.UTC(2026, 0, 1) * 1000))
    expect(h.key(SYNC_KEYS.last)).toBeNull()
  })

  it('does not move the cursor past a page whose save failed', async () => {
    const h = harness()
    h.service.writeRows(manyNotes(3).map(noteToRow))
    h.failSaves(new Error('storage full'))
    await h.startSignedIn()
    expect(h.engine.status).toMatchObject({ state: 'error', error: 'storage full' })
    expect(h.key(SYNC_KEYS.cursor)).toBeNull()
  })
})

describe('sessions', () => {
  it('a token refresh of the same user starts nothing', async () => {
    const h = harness()
    await h.startSignedIn()
    h.service.clearCalls()
    const before = h.statuses.length
    h.service.changeSession({ user: { ...user1 } })
    await drain()
    await vi.advanceTimersByTimeAsync(1000)
    expect(h.service.calls).toEqual([])
    expect(h.statuses.length).toBe(before)
  })

  it('a new user clears the cursor, versions and last sync of another user and watches its own rows', async () => {
    const h = harness({
      notes: [note('a', { updatedAt: 5 })],
      storage: { [SYNC_KEYS.user]: 'someone', [SYNC_KEYS.cursor]: serviceTime(1), [SYNC_KEYS.versions]: '{"a":5}', [SYNC_KEYS.last]: '123' },
    })
    await h.startSignedIn()
    expect(h.key(SYNC_KEYS.user)).toBe('u1')
    expect(h.service.callsOf('pushNotes')[0].items.map((item) => item.id)).toEqual(['a'])
    expect(h.service.callsOf('pullPage')[0].from).toEqual({ kind: 'from-start' })
    expect(h.service.callsOf('watchRows')).toEqual([{ op: 'watchRows', userId: 'u1' }])
    expect(h.engine.status).toMatchObject({ user: user1, state: 'idle', lastSync: NOW })
  })

  it('the stored user signing in again keeps the cursor and versions', async () => {
    const cursor = serviceTime(Date.UTC(2026, 0, 1) * 1000)
    const h = harness({
      notes: [note('a', { updatedAt: 5 })],
      storage: { [SYNC_KEYS.user]: 'u1', [SYNC_KEYS.cursor]: cursor, [SYNC_KEYS.versions]: '{"a":5}' },
    })
    await h.startSignedIn()
    expect(h.service.count('pushNotes')).toBe(0)
    expect(h.service.callsOf('pullPage')[0].from).toEqual(overlapStart(cursor))
  })

  it('sign-out drops the channel and the stored user; the next sign-in of the same user starts afresh', async () => {
    const h = harness({ notes: manyNotes(3) })
    await h.startSignedIn()
    await h.engine.signOut()
    expect(h.service.callsOf('unwatchRows')).toHaveLength(1)
    expect(h.service.watching).toBe(0)
    expect([SYNC_KEYS.cursor, SYNC_KEYS.versions, SYNC_KEYS.user].map(h.key)).toEqual([null, null, null])
    expect(h.key(SYNC_KEYS.last)).toBe(String(NOW))
    expect(h.engine.status).toMatchObject({ user: null, state: 'idle', error: null, lastSync: NOW })
    expect(h.stored()).toHaveLength(3)

    h.service.clearCalls()
    await h.engine.signIn('u1@example.com', 'secret1')
    await drain()
    expect(h.service.callsOf('pushNotes').map((call) => call.items.length)).toEqual([3])
    expect(h.service.callsOf('pullPage')[0].from).toEqual({ kind: 'from-start' })
  })

  it('a session ending elsewhere only clears the user and the channel', async () => {
    const h = harness()
    h.service.writeRows([noteToRow(note('a'))])
    await h.startSignedIn()
    h.service.changeSession(null)
    expect(h.engine.status.user).toBeNull()
    expect(h.service.watching).toBe(0)
    expect(h.key(SYNC_KEYS.user)).toBe('u1')
    expect(h.key(SYNC_KEYS.cursor)).not.toBeNull()
  })

  it('a sign-out that fails (offline) keeps the user, the stored state and the realtime channel', async () => {
    const h = harness()
    h.service.writeRows([noteToRow(note('a'))])
    await h.startSignedIn()
    const cursor = h.key(SYNC_KEYS.cursor)
    h.service.failOn('signOut', 1, { message: 'Failed to fetch' })
    await expect(h.engine.signOut()).rejects.toMatchObject({ message: 'Failed to fetch' })
    expect(h.engine.status.user).toEqual(user1)
    expect([h.key(SYNC_KEYS.user), h.key(SYNC_KEYS.cursor)]).toEqual(['u1', cursor])
    expect(h.service.watching).toBe(1)

    h.service.clearCalls()
    h.service.writeRows([noteToRow(note('b', { updatedAt: 2 }))]) // a realtime change
    await vi.advanceTimersByTimeAsync(300)
    await drain()
    expect(h.storedById().has('b')).toBe(true)
  })

  it.each([
    ['pulling a page', 'pullPage'],
    ['pushing a slice', 'pushNotes'],
  ] as const)('a user change while %s: the old sync stores nothing, and the new user gets every row', async (_name, op) => {
    // Each user's rows on a service of their own; every call answers for whoever is signed in now,
    // as the client does with the token it holds when the call goes out.
    const rowsOf = { a: new FakeService(), b: new FakeService() }
    const h = harness({ notes: manyNotes(3, { updatedAt: 7 }) })
    const session = h.service
    const current = () => rowsOf[session.session?.user?.id === 'b' ? 'b' : 'a']
    rowsOf.b.writeRows([noteToRow(note('b-early', { updatedAt: 10 }))])
    rowsOf.a.clock += 10_000_000
    rowsOf.a.writeRows(manyNotes(600).map((n) => noteToRow({ ...n, id: `a-${n.id}` })))
    rowsOf.b.clock += 20_000_000
    rowsOf.b.writeRows([noteToRow(note('b-late', { updatedAt: 20 }))])

    let gate: Promise<void> | null = null
    let open!: () => void
    const held = (call: number) => op === 'pullPage' ? call === 2 : call === 1
    let calls = 0
    const wait = async () => {
      if (held(++calls)) {
        gate = new Promise<void>((resolve) => (open = resolve))
        await gate
      }
    }
    session.pullPage = async (from) => {
      if (op === 'pullPage') await wait()
      return current().pullPage(from)
    }
    session.pushNotes = async (items) => {
      if (op === 'pushNotes') await wait()
      return current().pushNotes(items)
    }
    session.listIds = async (offset) => current().listIds(offset)

    void h.startSignedIn({ id: 'a', email: 'a@example.com' })
    await vi.waitFor(() => expect(gate).not.toBeNull())
    await h.engine.signOut()
    session.changeSession({ user: { id: 'b', email: 'b@example.com' } })
    await drain()
    open()
    await vi.waitFor(() => expect(h.engine.status.state).toBe('idle'))
    await drain()

    const stored = h.storedById()
    expect(stored.has('b-early')).toBe(true)
    expect(stored.has('b-late')).toBe(true)
    // Nothing of the user who left arrived after the change.
    expect([...stored.keys()].filter((id) => id.startsWith('a-')).length).toBeLessThanOrEqual(op === 'pullPage' ? 500 : 0)
    expect(h.key(SYNC_KEYS.user)).toBe('b')
    const newestOfB = [...rowsOf.b.rows.values()].reduce((newest, row) => Math.max(newest, row.writtenAt), 0)
    expect(h.key(SYNC_KEYS.cursor)).toBe(serviceTime(newestOfB))
    expect(h.engine.status).toMatchObject({ user: { id: 'b' }, state: 'idle', error: null })
  })

  it('sign-in, sign-up and Google pass on to the service and fail with its error', async () => {
    const h = harness()
    await h.engine.start()
    h.service.failOn('signInWithPassword', 1, { message: 'Invalid login credentials' })
    await expect(h.engine.signIn('a@b.c', 'wrong!')).rejects.toMatchObject({ message: 'Invalid login credentials' })
    expect(await h.engine.signUp('new@b.c', 'secret1')).toBe(true)
    expect(h.service.callsOf('signUp')[0].confirmationUrl).toBe('http://app.test/app/')
    h.service.signUp = async () => ({ signedIn: true })
    expect(await h.engine.signUp('new@b.c', 'secret1')).toBe(false)
    await h.engine.signInWithGoogle()
    expect(h.google).toHaveBeenCalledWith(h.service)
  })
})

describe('triggers', () => {
  it('a local change syncs 1,500 ms later, a realtime change 300 ms later, and the last trigger decides', async () => {
    const h = harness()
    await h.startSignedIn()
    await vi.advanceTimersByTimeAsync(2000) // the follow-ups of the first sync
    h.service.clearCalls()

    window.dispatchEvent(new Event('wisplet-notes-changed'))
    await vi.advanceTimersByTimeAsync(1000)
    h.service.notifyRows() // 1 s after the edit: brought forward to 300 ms from now
    await vi.advanceTimersByTimeAsync(299)
    expect(h.service.count('pullPage')).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    await drain()
    expect(h.service.count('pullPage')).toBe(1)

    h.service.clearCalls()
    h.service.notifyRows()
    await vi.advanceTimersByTimeAsync(100)
    window.dispatchEvent(new Event('wisplet-notes-changed')) // an edit pushes it back to 1,500 ms
    await vi.advanceTimersByTimeAsync(1499)
    expect(h.service.count('pullPage')).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    await drain()
    expect(h.service.count('pullPage')).toBe(1)
  })

  it('syncs every 60 s', async () => {
    const h = harness()
    await h.startSignedIn()
    await vi.advanceTimersByTimeAsync(2000)
    h.service.clearCalls()
    await vi.advanceTimersByTimeAsync(57_999) // 60 s after start
    expect(h.service.count('pullPage')).toBe(0)
    await vi.advanceTimersByTimeAsync(1)
    await drain()
    expect(h.service.count('pullPage')).toBe(1)
    await vi.advanceTimersByTimeAsync(60_000)
    await drain()
    expect(h.service.count('pullPage')).toBe(2)
  })

  it('requests during a sync collapse into one more pass', async () => {
    const h = harness({ notes: manyNotes(1) })
    await h.startSignedIn()
    h.service.clearCalls()
    let release!: () => void
    const real = h.service.pushNotes.bind(h.service)
    h.service.pushNotes = async (items) => {
      await new Promise<void>((resolve) => (release = resolve))
      return real(items)
    }
    localStorage.setItem('wisplet.notes', JSON.stringify(manyNotes(1, { updatedAt: 9999 })))
    const first = h.engine.syncNow()
    await drain()
    expect(h.engine.status.state).toBe('syncing')
    await Promise.all([h.engine.syncNow(), h.engine.syncNow(), h.engine.syncNow()])
    release()
    await first
    expect(h.service.count('pullPage')).toBe(2)
    expect(h.engine.status.state).toBe('idle')
  })

  it('offline: sets "offline" without a call; the online event syncs at once', async () => {
    const h = harness()
    await h.startSignedIn()
    h.service.clearCalls()
    h.connection.online = false
    await h.engine.syncNow()
    expect(h.engine.status.state).toBe('offline')
    expect(h.service.calls).toEqual([])
    h.connection.goOnline()
    await drain()
    expect(h.service.count('pullPage')).toBe(1)
    expect(h.engine.status.state).toBe('idle')
    h.connection.goOffline()
    expect(h.engine.status.state).toBe('offline')
  })

  it('publishes syncing, then idle, to every listener', async () => {
    const h = harness()
    await h.startSignedIn()
    expect(h.statuses.map((status) => [status.user?.id ?? null, status.state])).toEqual([
      [null, 'idle'],
      ['u1', 'idle'],
      ['u1', 'syncing'],
      ['u1', 'idle'],
    ])
  })
})

describe('forgetting', () => {
  const purgedOld = note('purged-old', { purged: true, updatedAt: NOW - 31 * DAY })
  const purgedNew = note('purged-new', { purged: true, updatedAt: NOW - 29 * DAY })
  const live = note('live', { updatedAt: NOW - 40 * DAY })

  it('prunes tombstones older than 30 days at most once per 24 h, and only once the service holds them as purged', async () => {
    // Purged here while signed out: the service still holds the live text of "purged-old".
    const h = harness({ notes: [purgedOld, purgedNew, live] })
    h.service.writeRows([noteToRow(note('purged-old', { updatedAt: NOW - 40 * DAY, body: 'my secret text' }))])
    await h.engine.start()
    await drain()
    expect(h.stored().map((n) => n.id)).toEqual(['purged-old', 'purged-new', 'live'])
    expect(h.key(SYNC_KEYS.pruned)).toBe(String(NOW))

    await h.engine.signIn('u1@example.com', 'pw1234')
    await drain()
    expect(h.engine.status.state).toBe('idle')
    expect(h.service.rows.get('purged-old')).toMatchObject({ purged: true, updated_at: purgedOld.updatedAt })
    // The prune after this sync waits for its 24 h.
    expect(h.storedById().has('purged-old')).toBe(true)

    vi.setSystemTime(NOW + DAY)
    await h.engine.syncNow()
    expect(h.stored().map((n) => n.id)).toEqual(['purged-new', 'live'])
    expect(h.key(SYNC_KEYS.pruned)).toBe(String(NOW + DAY))
    // A fresh pull from the start brings back no live copy.
    localStorage.removeItem(SYNC_KEYS.cursor)
    await h.engine.syncNow()
    expect(h.storedById().get('purged-old')).toMatchObject({ purged: true })
  })

  it('a tombstone pulled from the service is pruned like one pushed from here', async () => {
    const h = harness({ storage: { [SYNC_KEYS.user]: 'u1' } })
    h.service.writeRows([noteToRow(purgedOld)])
    await h.startSignedIn()
    expect(h.storedById().has('purged-old')).toBe(true)
    vi.setSystemTime(NOW + DAY)
    await h.engine.syncNow()
    expect(h.storedById().has('purged-old')).toBe(false)
  })

  it('after 31 days without a sync, forgets notes the service no longer lists and nobody changed since they were on it', async () => {
    const lastSync = NOW - 31 * DAY
    const onService = manyNotes(1000)
    const vanished = note('vanished', { updatedAt: lastSync - 1 })
    const h = harness({
      notes: [
        ...onService,
        vanished,
        // Changed here after it was last on the service: its time says nothing of that.
        note('changed-since', { updatedAt: lastSync - 5 }),
        // Made here and never sent, with a time before the last sync (another device's clock ahead).
        note('never-sent', { updatedAt: lastSync - 10 }),
      ],
      storage: {
        [SYNC_KEYS.user]: 'u1',
        [SYNC_KEYS.last]: String(lastSync),
        [SYNC_KEYS.versions]: JSON.stringify({ ...JSON.parse(versionsOf([...onService, vanished])), 'changed-since': lastSync - 6 }),
      },
    })
    h.service.writeRows(onService.map(noteToRow))
    await h.startSignedIn()
    expect(h.service.callsOf('listIds').map((call) => call.offset)).toEqual([0, 500, 1000])
    expect(h.storedById().has('vanished')).toBe(false)
    expect(h.storedById().has('changed-since')).toBe(true)
    expect(h.storedById().has('never-sent')).toBe(true)
    expect(h.stored()).toHaveLength(1002)
    expect([...h.service.rows.keys()].filter((id) => !/^n\d/.test(id))).toEqual(['changed-since', 'never-sent'])
  })

  it.each([
    ['29 days', NOW - 29 * DAY],
    ['never', null],
  ])('does not list ids when the last sync was %s ago', async (_name, lastSync) => {
    const h = harness({ storage: lastSync === null ? {} : { [SYNC_KEYS.user]: 'u1', [SYNC_KEYS.last]: String(lastSync) } })
    await h.startSignedIn()
    expect(h.service.count('listIds')).toBe(0)
  })

  it('a listing error forgets nothing and fails the sync before pushing', async () => {
    const h = harness({
      notes: [note('vanished', { updatedAt: 1 })],
      storage: { [SYNC_KEYS.user]: 'u1', [SYNC_KEYS.last]: String(NOW - 31 * DAY) },
    })
    h.service.failOn('listIds', 1, { message: 'listing broke' })
    await h.startSignedIn()
    expect(h.engine.status).toMatchObject({ state: 'error', error: 'listing broke' })
    expect(h.service.count('pushNotes')).toBe(0)
    expect(h.stored()).toHaveLength(1)
  })
})
