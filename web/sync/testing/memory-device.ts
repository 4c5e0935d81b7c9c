// A device for tables of several engines on one service: its own notes (merged newer-wins, as
// every notes storage does) and its own sync storage, both in memory, and a clock of its own for
// the times its edits carry.
import { vi } from 'vitest'
import { EVERY_NOTE, mergeById, type Note, type NotesChange } from '../../core'
import type { SyncService } from '../sync-service'
import { SyncStorage, type KeyValueStore } from '../sync-storage'
import { SyncEngine } from '../SyncEngine'
import type { SyncStatus } from '../status'
import { FakeConnection } from './engine-harness'

function memoryStore(): KeyValueStore {
  const items = new Map<string, string>()
  return {
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, value),
    removeItem: (key) => void items.delete(key),
  }
}

export class MemoryDevice {
  readonly engine: SyncEngine
  private readonly syncStore = memoryStore()
  private readonly watchers = new Set<(change: NotesChange) => void>()

  /**
   * `clockOffsetMs`: how far this device's clock is ahead of the shared one (negative: behind);
   * `notes`: what it holds at first.
   */
  constructor(service: SyncService, readonly clockOffsetMs: number, private notes: Note[] = []) {
    const syncStore = this.syncStore
    this.engine = new SyncEngine({
      service,
      notes: {
        fetchNotes: async () => this.notes.map((note) => ({ ...note })),
        storeNotes: async (notes) => this.store(notes),
        dropNotes: async (ids) => {
          const gone = new Set(ids)
          this.notes = this.notes.filter((note) => !gone.has(note.id))
          this.changed()
        },
        watchNotes: (callback) => {
          this.watchers.add(callback)
          return () => this.watchers.delete(callback)
        },
      },
      storage: new SyncStorage(() => syncStore),
      connectivity: new FakeConnection(),
      confirmationUrl: '',
      googleSignIn: vi.fn(async () => {}),
    })
  }

  now(): number {
    return Date.now() + this.clockOffsetMs
  }

  held(): Note[] {
    return this.notes
  }

  /** The text this device's sync storage holds under `key`. */
  key(key: string): string | null {
    return this.syncStore.getItem(key)
  }

  /** An edit as the notes model makes it: the time of this clock, always past the note's own. */
  edit(id: string, patch: Partial<Note>): Note {
    const current = this.notes.find((note) => note.id === id)
    const updatedAt = current ? Math.max(this.now(), current.updatedAt + 1) : this.now()
    const note: Note = {
      ...(current ?? { id, body: '', tags: [], pinned: false, deleted: false, createdAt: updatedAt }),
      ...patch,
      updatedAt,
    }
    this.store([note])
    return note
  }

  /** Follows the engine's status; the listener sees every status from now on. */
  watch(listener: (status: SyncStatus) => void): void {
    this.engine.subscribe(listener)
  }

  private store(notes: Note[]): void {
    this.notes = mergeById(this.notes, notes)
    this.changed()
  }

  private changed(): void {
    // Like a browser's storage, it cannot say which notes changed.
    for (const watcher of [...this.watchers]) watcher(EVERY_NOTE)
  }
}
