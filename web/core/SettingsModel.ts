// One window's current settings. Every save sends the whole record; changes made in other windows
// arrive as the shell's "settings-changed" on the desktop, as storage events in a browser.
import { follow, invoke, isDesktop } from '../shell/bridge'
import {
  applySettings,
  BROWSER_SETTINGS_KEY,
  loadSettings,
  withDefaults,
  type Settings,
} from './settings'

type Listener = () => void

/** The newest record waiting for its turn, and every caller whose save it now stands for. */
interface QueuedSave {
  record: Settings
  waiters: Array<{ resolve: () => void; reject: (failure: unknown) => void }>
}

export class SettingsModel {
  private current: Settings | null = null
  private readonly listeners = new Set<Listener>()
  private saving = false
  private queued: QueuedSave | null = null

  /** The current record, or null until the first load has finished. */
  get settings(): Settings | null {
    return this.current
  }

  getSnapshot = (): Settings | null => this.current

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener)
    return () => this.listeners.delete(listener)
  }

  /** Loads the settings and follows changes made elsewhere; returns the function that stops. */
  start(): () => void {
    const stop = this.follow()
    this.load()
    return stop
  }

  /** `start` in two steps: following the changes made elsewhere, then the first load. */
  follow(): () => void {
    return isDesktop ? this.followShell() : this.followOtherTabs()
  }

  load(): void {
    void loadSettings().then((settings) => this.show(settings))
  }

  /**
   * Lays `patch` over the record, applies it here at once and stores the whole record. Rejects
   * with the shell's error text when the save fails; the record stays applied here.
   *
   * On the desktop one save is in flight at a time: saves sent together could be written in any
   * order and leave an older record in the file. A save made meanwhile waits, and a newer one
   * replaces it, so the newest record is always the next one written; the replaced save's promise
   * settles with the one that replaced it.
   */
  async save(patch: Partial<Settings>): Promise<void> {
    if (this.current === null) return
    const next: Settings = { ...this.current, ...patch }
    this.show(next)
    if (!isDesktop) {
      localStorage.setItem(BROWSER_SETTINGS_KEY, JSON.stringify(next))
      return
    }
    return new Promise((resolve, reject) => {
      const waiters = this.queued?.waiters ?? []
      waiters.push({ resolve, reject })
      this.queued = { record: next, waiters }
      void this.writeQueued()
    })
  }

  private async writeQueued(): Promise<void> {
    if (this.saving) return
    this.saving = true
    try {
      for (let job = this.queued; job !== null; job = this.queued) {
        this.queued = null
        try {
          await invoke('save_settings', { settings: job.record })
          for (const waiter of job.waiters) waiter.resolve()
        } catch (failure) {
          for (const waiter of job.waiters) waiter.reject(failure)
        }
      }
    } finally {
      this.saving = false
    }
  }

  private show(settings: Settings): void {
    applySettings(settings)
    this.current = settings
    for (const listener of [...this.listeners]) listener()
  }

  private followShell(): () => void {
    // The saving window gets the event too, so every window ends up with the record as stored.
    // While this window's own saves are on their way, an event carries an older record of its
    // own (or one that the newest save replaces as a whole anyway): taking it would undo a change
    // on the screen, and the next save would build on it and drop that change for good.
    return follow('settings-changed', (payload) => {
      if (this.saving || this.queued !== null) return
      this.show(withDefaults(payload))
    })
  }

  private followOtherTabs(): () => void {
    const onStorage = (event: StorageEvent) => {
      if (event.key === BROWSER_SETTINGS_KEY) void loadSettings().then((s) => this.show(s))
    }
    window.addEventListener('storage', onStorage)
    return () => window.removeEventListener('storage', onStorage)
  }
}
