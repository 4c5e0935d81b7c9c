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

export class SettingsModel {
  private current: Settings | null = null
  private readonly listeners = new Set<Listener>()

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
    void loadSettings().then((settings) => this.show(settings))
    return isDesktop ? this.followShell() : this.followOtherTabs()
  }

  /**
   * Lays `patch` over the record, applies it here at once and stores the whole record. Rejects
   * with the shell's error text when the save fails; the record stays applied here.
   */
  async save(patch: Partial<Settings>): Promise<void> {
    if (this.current === null) return
    const next: Settings = { ...this.current, ...patch }
    this.show(next)
    if (isDesktop) await invoke('save_settings', { settings: next })
    else localStorage.setItem(BROWSER_SETTINGS_KEY, JSON.stringify(next))
  }

  private show(settings: Settings): void {
    applySettings(settings)
    this.current = settings
    for (const listener of [...this.listeners]) listener()
  }

  private followShell(): () => void {
    // The saving window gets the event too, so every window ends up with the record as stored.
    return follow('settings-changed', (payload) => this.show(withDefaults(payload)))
  }

  private followOtherTabs(): () => void {
    const onStorage = (event: StorageEvent) => {
      if (event.key === BROWSER_SETTINGS_KEY) void loadSettings().then((s) => this.show(s))
    }
    window.addEventListener('storage', onStorage)
    return () => window.removeEventListener('storage', onStorage)
  }
}
