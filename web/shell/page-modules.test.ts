import { afterEach, describe, expect, it, vi } from 'vitest'
import { defaultSyncStatus, type SyncStatus } from '../sync/status'
import { installFakeIpc, uninstallFakeIpc } from './testing/fakeIpc'
import { pageModules } from './page-modules'

// The sync's code (its engine and service client) is most of what a library window would load
// only to show the sync badge.
const sync = vi.hoisted(() => ({ loaded: false }))
vi.mock('../sync', async (original) => {
  sync.loaded = true
  return original()
})

afterEach(() => uninstallFakeIpc())

const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

describe('the sync status of a view', () => {
  it('follows the sync window in the desktop program without loading the sync', async () => {
    const shell = installFakeIpc('library')
    const seen: SyncStatus[] = []
    const stop = pageModules.watchSyncStatus((status) => seen.push(status))
    await vi.waitFor(() => expect(shell.emitted().map((sent) => sent.event)).toContain('sync-status-request'))
    const syncing: SyncStatus = { configured: true, user: { id: 'u', email: null }, state: 'syncing', lastSync: null, error: null }
    shell.send('sync-status', syncing)
    stop()
    shell.send('sync-status', { ...syncing, state: 'idle' })
    await settle()
    expect(seen).toEqual([defaultSyncStatus(false), syncing])
    expect(sync.loaded).toBe(false)
  })
})
