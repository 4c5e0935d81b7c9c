import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeIpc, uninstallFakeIpc, type FakeIpc } from '../shell/testing/fakeIpc'
import { defaultSyncStatus, type SyncStatus } from './status'
import {
  NOT_STARTED_TEXT,
  callSync,
  requestId,
  serveSyncWindow,
  setPageEngineForTesting,
  watchSyncStatus,
} from './sync-bridge'
import { drain, endEngines, harness, useEngineClock } from './testing/engine-harness'

let shell: FakeIpc | null = null

beforeEach(() => useEngineClock())
afterEach(() => {
  endEngines()
  vi.useRealTimers()
  setPageEngineForTesting(null)
  uninstallFakeIpc()
  shell = null
})

function emittedOf(event: string) {
  return shell!.emitted().filter((sent) => sent.event === event).map((sent) => sent.payload)
}

describe('the sync window', () => {
  async function serve() {
    shell = installFakeIpc('sync')
    const h = harness()
    await serveSyncWindow(h.engine)
    await drain()
    return h
  }

  it('sends every status, the first at once, and answers each status request', async () => {
    const h = await serve()
    expect(emittedOf('sync-status')[0]).toEqual(defaultSyncStatus(true))
    const before = emittedOf('sync-status').length
    shell!.send('sync-status-request')
    await drain()
    expect(emittedOf('sync-status').slice(before)).toEqual([h.engine.status])
  })

  it.each([
    ['signUp answers true when a mail went out', { id: 'r1', cmd: 'signUp', args: ['a@b.c', 'secret1'] }, { id: 'r1', result: true }],
    ['a failing command answers its error text', { id: 'r2', cmd: 'signOut', args: [] }, { id: 'r2', error: 'sign-out refused' }],
    ['a command without a result answers none', { id: 'r3', cmd: 'signIn', args: ['a@b.c', 'secret1'] }, { id: 'r3' }],
    ['an unknown command answers an error', { id: 'r4', cmd: 'dropTables', args: [] }, { id: 'r4', error: 'unknown sync command "dropTables"' }],
    ['a name from the object prototype is unknown too', { id: 'r5', cmd: 'constructor', args: [] }, { id: 'r5', error: 'unknown sync command "constructor"' }],
  ])('%s', async (_name, request, reply) => {
    const h = await serve()
    h.service.failOn('signOut', 1, { message: 'sign-out refused' })
    shell!.send('sync-cmd', request)
    await drain()
    expect(emittedOf('sync-reply')).toEqual([reply])
  })

  it('a request without an id gets no reply', async () => {
    await serve()
    shell!.send('sync-cmd', { cmd: 'syncNow', args: [] })
    shell!.send('sync-cmd', null)
    await drain()
    expect(emittedOf('sync-reply')).toEqual([])
  })

  it('starts the engine only once it listens for commands and status requests', async () => {
    shell = installFakeIpc('sync')
    const h = harness()
    const start = vi.spyOn(h.engine, 'start')
    const serving = serveSyncWindow(h.engine)
    expect(start).not.toHaveBeenCalled()
    await serving
    expect(shell.isListening('sync-cmd') && shell.isListening('sync-status-request')).toBe(true)
    expect(start).toHaveBeenCalledOnce()
  })
})

describe('desktop windows', () => {
  it('callSync ties the reply to its request id and ignores the others', async () => {
    shell = installFakeIpc('settings')
    const settled = vi.fn()
    const call = callSync('signUp', 'a@b.c', 'secret1').then(settled)
    await drain()
    const [request] = emittedOf('sync-cmd') as Array<{ id: string; cmd: string; args: unknown[] }>
    expect(request).toMatchObject({ cmd: 'signUp', args: ['a@b.c', 'secret1'] })
    expect(request.id).toMatch(/^\d+-[0-9a-z]+$/)
    shell.send('sync-reply', { id: 'someone-else', result: false })
    await drain()
    expect(settled).not.toHaveBeenCalled()
    shell.send('sync-reply', { id: request.id, result: true })
    await call
    expect(settled).toHaveBeenCalledWith(true)
    expect(shell.isListening('sync-reply')).toBe(false)
  })

  it('callSync fails with the error of the reply', async () => {
    shell = installFakeIpc('settings')
    const call = callSync('signIn', 'a@b.c', 'x').catch((failure: Error) => failure)
    await drain()
    const [request] = emittedOf('sync-cmd') as Array<{ id: string }>
    shell.send('sync-reply', { id: request.id, error: 'Invalid login credentials' })
    const failure = await call
    expect(failure).toBeInstanceOf(Error)
    expect((failure as Error).message).toBe('Invalid login credentials')
  })

  it('talks to the sync window end to end; many requests at once each get their own reply', async () => {
    shell = installFakeIpc('sync')
    const h = harness()
    await serveSyncWindow(h.engine)
    const answers = await Promise.all([
      callSync('signUp', 'a@b.c', 'secret1'),
      callSync('syncNow'),
      callSync('signIn', 'a@b.c', 'secret1'),
    ])
    expect(answers).toEqual([true, undefined, undefined])
    await drain()
    expect(h.engine.status.user).toEqual({ id: 'user-a@b.c', email: 'a@b.c' })
  })

  it('watchSyncStatus gives the default at once, asks for the status once it listens, and follows it', async () => {
    shell = installFakeIpc('library')
    const seen: SyncStatus[] = []
    const stop = watchSyncStatus((status) => seen.push(status))
    expect(seen).toEqual([defaultSyncStatus(false)])
    expect(emittedOf('sync-status-request')).toEqual([])
    await drain()
    expect(emittedOf('sync-status-request')).toHaveLength(1)
    const syncing: SyncStatus = { configured: true, user: { id: 'u', email: null }, state: 'syncing', lastSync: null, error: null }
    shell.send('sync-status', syncing)
    stop()
    shell.send('sync-status', { ...syncing, state: 'idle' })
    expect(seen).toEqual([defaultSyncStatus(false), syncing])
  })

  it('a window opened during a sync sees "syncing" as soon as its request is answered', async () => {
    shell = installFakeIpc('sync')
    const h = harness({ notes: [{ id: 'a', body: '', tags: [], pinned: false, deleted: false, createdAt: 1, updatedAt: Date.now() }] })
    h.service.session = { user: { id: 'u1', email: null } }
    h.service.pushNotes = () => new Promise(() => {})
    shell.answer('load_notes', () => JSON.parse(localStorage.getItem('wisplet.notes')!))
    await serveSyncWindow(h.engine)
    await drain()
    expect(h.engine.status.state).toBe('syncing')
    const seen: SyncStatus[] = []
    watchSyncStatus((status) => seen.push(status))
    await drain()
    expect(seen.at(-1)).toMatchObject({ state: 'syncing', user: { id: 'u1' } })
  })
})

describe('plain browser', () => {
  it('callSync without a page engine fails with the not-started text', async () => {
    await expect(callSync('syncNow')).rejects.toThrow(NOT_STARTED_TEXT)
  })

  it('callSync and watchSyncStatus use the page engine directly', async () => {
    const h = harness()
    setPageEngineForTesting(h.engine)
    const seen: SyncStatus[] = []
    watchSyncStatus((status) => seen.push(status))
    expect(await callSync('signUp', 'a@b.c', 'secret1')).toBe(true)
    await expect(callSync('nothing' as never)).rejects.toThrow('unknown sync command "nothing"')
    h.engine.set({ state: 'offline' })
    expect(seen.map((status) => status.state)).toEqual(['idle', 'offline'])
  })

  it('without an engine the view keeps the default status', () => {
    const seen: SyncStatus[] = []
    watchSyncStatus((status) => seen.push(status))
    expect(seen).toEqual([defaultSyncStatus(false)])
  })
})

it('request ids are the time, a hyphen and base-36 digits, and differ', () => {
  const ids = new Set(Array.from({ length: 50 }, requestId))
  expect(ids.size).toBe(50)
  for (const id of ids) expect(id).toMatch(new RegExp(`^${Date.now()}-[0-9a-z]{1,10}$`))
})
