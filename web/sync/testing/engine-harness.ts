// An engine over the real plain-browser notes storage (happy-dom's local storage), the recording
// fake service and a switchable connection, with counts of what it loaded, saved and forgot.
import { vi } from 'vitest'
import { BROWSER_NOTES_KEY, dropNotes, fetchNotes, fetchPurgedNotes, readBrowserNotes, storeNotes, watchNotes, type Note, type NotesChange } from '../../core'
import type { SyncService } from '../sync-service'
import { SyncStorage } from '../sync-storage'
import { SyncEngine, type Connectivity } from '../SyncEngine'
import type { SyncStatus } from '../status'
import { FakeService } from './fake-service'

export const NOW = Date.UTC(2026, 5, 1)
export const DAY = 86_400_000

export interface HarnessOptions {
  configured?: boolean
  /** Storage that reports every write, naming the notes (the shell's notes file). */
  reportsEveryChange?: boolean
  notes?: Note[]
  storage?: Record<string, string>
  /** Another service in place of the recording fake (which then only holds the session). */
  service?: SyncService
  /** Storage that loads the purged notes on their own (the shell's notes file). */
  loadsPurged?: boolean
}

export class FakeConnection implements Connectivity {
  online = true
  private readonly onlineListeners: Array<() => void> = []
  private readonly offlineListeners: Array<() => void> = []
  isOnline() {
    return this.online
  }
  onOnline(callback: () => void) {
    this.onlineListeners.push(callback)
  }
  onOffline(callback: () => void) {
    this.offlineListeners.push(callback)
  }
  goOffline() {
    this.online = false
    this.offlineListeners.forEach((listener) => listener())
  }
  goOnline() {
    this.online = true
    this.onlineListeners.forEach((listener) => listener())
  }
}

/** Fake timers and clock; the real setImmediate is left, so `drain` can wait out every promise. */
export function useEngineClock(): void {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] })
  vi.setSystemTime(NOW)
}

/** Waits until every promise chain that runs without timers has finished. */
export function drain(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve))
}

// The engine never lets go of its subscriptions; the harness ends those on the test's window so
// that one test's engine cannot react to the next test's changes.
const endings: Array<() => void> = []

/** Ends every window subscription of the engines made so far. */
export function endEngines(): void {
  endings.splice(0).forEach((end) => end())
}

export function harness(options: HarnessOptions = {}) {
  localStorage.clear()
  if (options.notes) localStorage.setItem(BROWSER_NOTES_KEY, JSON.stringify(options.notes))
  for (const [key, value] of Object.entries(options.storage ?? {})) localStorage.setItem(key, value)
  const service = new FakeService()
  const connection = new FakeConnection()
  const counts = { loads: 0, purgedLoads: 0, saves: [] as Note[][], drops: [] as string[][] }
  /** What each load asked for: the ids, or undefined for every note. */
  const loadsAsked: Array<readonly string[] | undefined> = []
  const watchers: Array<(change: NotesChange) => void> = []
  let saveFailure: unknown = null
  let failingSave = 1
  const google = vi.fn(async () => {})
  const engine = new SyncEngine({
    service: options.configured === false ? null : (options.service ?? service),
    notes: {
      fetchNotes: async (ids) => {
        counts.loads++
        loadsAsked.push(ids)
        return fetchNotes(ids)
      },
      storeNotes: async (notes) => {
        counts.saves.push(notes)
        if (saveFailure && counts.saves.length >= failingSave) throw saveFailure
        return storeNotes(notes)
      },
      dropNotes: async (ids) => {
        counts.drops.push(ids)
        return dropNotes(ids)
      },
      reportsEveryChange: options.reportsEveryChange,
      fetchPurged: options.loadsPurged
        ? async () => {
            counts.purgedLoads++
            return fetchPurgedNotes()
          }
        : undefined,
      watchNotes: (callback) => {
        watchers.push(callback)
        // Named reports come from `writeLocal` only; the browser's own signal names no notes.
        const end = options.reportsEveryChange ? () => {} : watchNotes(callback)
        endings.push(end)
        return end
      },
    },
    storage: new SyncStorage(() => localStorage),
    connectivity: connection,
    confirmationUrl: 'http://app.test/app/',
    googleSignIn: google,
  })
  const statuses: SyncStatus[] = []
  engine.subscribe((status) => statuses.push(status))
  return {
    engine,
    service,
    connection,
    counts,
    loadsAsked,
    /** Stores notes here and reports the write as the shell does, naming them. */
    async writeLocal(notes: Note[]) {
      await storeNotes(notes)
      for (const watcher of watchers) watcher({ all: false, ids: notes.map((n) => n.id), removed: [] })
    },
    google,
    statuses,
    stored: () => readBrowserNotes(),
    storedById: () => new Map(readBrowserNotes().map((note) => [note.id, note])),
    key: (name: string) => localStorage.getItem(name),
    /** Saves fail with `failure` from the `from`-th save on (null: saves work again). */
    failSaves(failure: unknown, from = 1) {
      saveFailure = failure
      failingSave = counts.saves.length + from
    },
    /** Starts the engine with `user` signed in and waits for the first sync. */
    async startSignedIn(user = { id: 'u1', email: 'u1@example.com' }) {
      service.session = { user }
      await engine.start()
      await drain()
    },
  }
}

/** `count` notes n0…, changed at 1000 + i ms. */
export function manyNotes(count: number, fields: Partial<Note> = {}): Note[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `n${String(i).padStart(5, '0')}`,
    body: `note ${i}`,
    tags: [],
    pinned: false,
    deleted: false,
    createdAt: 1000 + i,
    updatedAt: 1000 + i,
    ...fields,
  }))
}
