// The service as the official client speaks it, against a recording fetch: what each engine call
// asks for, and how the client's failures reach the engine.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createClient } from '@supabase/supabase-js'
import { note } from '../core/testing/note-builder'
import { noteToRow } from './row-mapping'
import { supabaseSyncService } from './supabase-service'
import { SYNC_KEYS } from './sync-storage'
import { drain, endEngines, harness, useEngineClock } from './testing/engine-harness'

type Answer = (request: { url: URL; method: string; body: unknown }) => Response | Promise<Response>

function recordingService(answer: Answer) {
  const requests: Array<{ url: URL; method: string; body: unknown }> = []
  const fetch = async (input: RequestInfo | URL, init?: RequestInit) => {
    const request = {
      url: new URL(String(input)),
      method: init?.method ?? 'GET',
      body: typeof init?.body === 'string' && init.body !== '' ? JSON.parse(init.body) : undefined,
    }
    requests.push(request)
    return answer(request)
  }
  const client = createClient('http://127.0.0.1:9/', 'test-key', {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    global: { fetch },
  })
  return { service: supabaseSyncService(client), requests }
}

const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } })

beforeEach(() => useEngineClock())
afterEach(() => {
  endEngines()
  vi.useRealTimers()
})

describe('requests', () => {
  it.each([
    ['every row', { kind: 'from-start' } as const, {}],
    ['rows after a time', { kind: 'after-time', time: '2026-01-01T00:00:05.123Z' } as const,
      { server_updated_at: 'gt.2026-01-01T00:00:05.123Z' }],
    ['rows of one time after an id, the id sent as plain data', { kind: 'same-time', time: '2026-01-01T00:00:05.123456+00:00', id: 'a,b)or(id.gt.' } as const,
      { server_updated_at: 'eq.2026-01-01T00:00:05.123456+00:00', id: 'gt.a,b)or(id.gt.' }],
  ])('a pull page of %s', async (_name, from, filters) => {
    const { service, requests } = recordingService(() => json([]))
    await service.pullPage(from)
    const [{ url, method }] = requests
    expect(method).toBe('GET')
    expect(url.pathname).toBe('/rest/v1/notes')
    expect(Object.fromEntries(url.searchParams)).toEqual({
      select: '*',
      ...filters,
      order: 'server_updated_at.asc,id.asc',
      limit: '500',
    })
  })

  it('an id listing page', async () => {
    const { service, requests } = recordingService(() => json([{ id: 'a' }, { id: 'b' }]))
    expect(await service.listIds(1000)).toEqual(['a', 'b'])
    expect(Object.fromEntries(requests[0].url.searchParams)).toEqual({
      select: 'id',
      order: 'id.asc',
      offset: '1000',
      limit: '500',
    })
  })

  it('a push is one call of push_notes with the rows as items', async () => {
    const { service, requests } = recordingService(() => new Response(null, { status: 204 }))
    const items = [noteToRow(note('a'))]
    await service.pushNotes(items)
    expect(requests.map(({ url, method, body }) => [method, url.pathname, body])).toEqual([
      ['POST', '/rest/v1/rpc/push_notes', { items }],
    ])
  })
})

describe('failures end the sync in "error" with the message and lose nothing', () => {
  const local = [note('a', { updatedAt: 5000, body: 'mine' })]

  it.each([
    ['a 500 with the service error shape', () => json({ code: 'XX000', message: 'database on fire', details: null, hint: null }, 500), 'database on fire'],
    ['an answer that is not JSON', () => new Response('<html>gateway</html>', { status: 200, headers: { 'Content-Type': 'application/json' } }), '<html>gateway</html>'],
    ['a dropped connection', () => { throw new TypeError('fetch failed') }, 'TypeError: fetch failed'],
  ])('%s in the middle of a pull', async (_name, failure, message) => {
    let pulls = 0
    const { service } = recordingService((request) => {
      if (request.url.pathname.endsWith('/rpc/push_notes')) return new Response(null, { status: 204 })
      pulls++
      if (pulls === 1) {
        return json(Array.from({ length: 500 }, (_, i) => ({
          ...noteToRow(note(`r${String(i).padStart(3, '0')}`, { updatedAt: 10 })),
          server_updated_at: `2026-01-01T00:00:00.${String(i).padStart(6, '0')}+00:00`,
        })))
      }
      return failure()
    })
    // Signed in as far as the engine knows; the client itself holds no session.
    const signedIn = {
      ...service,
      currentSession: async () => ({ user: { id: 'u1', email: null } }),
      onSessionChange: () => () => {},
      watchRows: () => () => {},
    }
    const h = harness({ notes: local, service: signedIn })
    const { engine } = h
    await engine.start()
    await drain()
    await vi.advanceTimersByTimeAsync(10_000) // the client's own retries of a failed read
    await drain()
    expect(engine.status).toMatchObject({ state: 'error', error: message })
    expect(h.storedById().get('a')).toEqual(local[0])
    expect(h.stored()).toHaveLength(501)
    expect(h.key(SYNC_KEYS.cursor)).toBe('2026-01-01T00:00:00.000499+00:00')
    expect(JSON.parse(h.key(SYNC_KEYS.versions)!)).toMatchObject({ a: 5000 })
    expect(h.key(SYNC_KEYS.last)).toBeNull()
  })

  it('a refused push fails with the service\'s message and code', async () => {
    const { service } = recordingService(() => json({ code: '42501', message: 'permission denied for table notes' }, 403))
    await expect(service.pushNotes([noteToRow(note('a'))])).rejects.toMatchObject({
      message: 'permission denied for table notes',
      code: '42501',
    })
  })
})
