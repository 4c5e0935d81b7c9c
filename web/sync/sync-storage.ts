// The sync state kept in browser storage, shared by every window of the program (one origin). A
// failing read counts as a missing key; a failing write or removal is ignored.
export const SYNC_KEYS = {
  cursor: 'wisplet.sync.cursor',
  versions: 'wisplet.sync.versions',
  user: 'wisplet.sync.user',
  last: 'wisplet.sync.last',
  pruned: 'wisplet.sync.pruned',
} as const

export type SyncKey = (typeof SYNC_KEYS)[keyof typeof SYNC_KEYS]

/** The part of the browser's Storage the engine uses. */
export type KeyValueStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>

export class SyncStorage {
  constructor(private readonly store: () => KeyValueStore) {}

  text(key: SyncKey): string | null {
    try {
      return this.store().getItem(key)
    } catch {
      return null
    }
  }

  /** The stored number; null when the key is missing, zero or not a number. */
  positive(key: SyncKey): number | null {
    const text = this.text(key)
    if (text === null || text.trim() === '') return null
    const value = Number(text)
    return Number.isFinite(value) && value !== 0 ? value : null
  }

  write(key: SyncKey, value: string | number): void {
    try {
      this.store().setItem(key, String(value))
    } catch {
      // Full or refused storage: the state is recomputed by the next sync.
    }
  }

  /**
   * The version (`updatedAt`) of each note that the service is known to hold, by note id: the
   * version this device last pushed or pulled. Anything unreadable reads as no entry, which only
   * makes the next push send that note again.
   */
  versions(): Map<string, number> {
    const versions = new Map<string, number>()
    const text = this.text(SYNC_KEYS.versions)
    if (text === null) return versions
    let parsed: unknown
    try {
      parsed = JSON.parse(text)
    } catch {
      return versions
    }
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return versions
    for (const [id, version] of Object.entries(parsed)) {
      if (typeof version === 'number' && Number.isFinite(version)) versions.set(id, version)
    }
    return versions
  }

  writeVersions(versions: ReadonlyMap<string, number>): void {
    this.write(SYNC_KEYS.versions, JSON.stringify(Object.fromEntries(versions)))
  }

  remove(...keys: SyncKey[]): void {
    for (const key of keys) {
      try {
        this.store().removeItem(key)
      } catch {
        // As above.
      }
    }
  }
}

export const browserSyncStorage = new SyncStorage(() => localStorage)
