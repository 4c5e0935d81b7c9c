// Everything a note window's page runs besides drawing it: the note's model, the settings, the
// window geometry and the switch between bar and panel. Framework-free, so the collapsed bar can
// run on it without React, and the React view takes it over on the first expand unchanged.
import { NotesModel } from '../../core/NotesModel'
import { SettingsModel } from '../../core/SettingsModel'
import { barSizes, panelSizes, type SizeEntry } from '../../core/settings'
import { TypeAhead } from '../../editor/type-ahead'
import type { Size } from '../geometry/types'
import type { NotePage } from '../page/note-page'
import type { NoteWindowStart } from '../page/start-up'

export interface NoteSessionView {
  readonly expanded: boolean
  /**
   * From the press that expands until the panel shows. The bar shows no tooltip meanwhile: a
   * tooltip it showed would stay over the panel, which no pointer move has reached yet.
   */
  readonly expanding: boolean
  /** One per expand: keys typed from the double-click until the panel's editor has the focus. */
  readonly typeAhead: TypeAhead
}

const sizeOf = (entry: SizeEntry | undefined, fallback: SizeEntry): Size => {
  const e = entry ?? fallback
  return { w: e.width, h: e.height }
}

type Listener = () => void

export class NoteSession {
  readonly notes: NotesModel
  readonly settings = new SettingsModel()
  /**
   * Awaited beside the window's change before the view switches to the panel: the code of the
   * panel, where it loads on demand.
   */
  panelReady: () => Promise<unknown> = () => Promise.resolve()

  private view: NoteSessionView = { expanded: false, expanding: false, typeAhead: new TypeAhead() }
  private readonly listeners = new Set<Listener>()
  private running: 'expand' | 'collapse' | null = null
  /** A toggle that came while a collapse was finishing; runs when it ends. */
  private queued: { want: boolean | undefined } | null = null

  constructor(
    readonly noteId: string,
    readonly page: NotePage,
    private readonly startAs: NoteWindowStart,
  ) {
    this.notes = new NotesModel({ only: noteId })
  }

  get expanded(): boolean {
    return this.view.expanded
  }

  /** For useSyncExternalStore: a new object after every change, the same one in between. */
  getSnapshot = (): NoteSessionView => this.view

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener)
    return () => this.listeners.delete(listener)
  }

  /**
   * Starts the models, follows the size settings, and once the settings first arrive places the
   * window (and expands it when the shell asked for that). Returns the teardown.
   */
  start(): () => void {
    // Every listen before the first load, so that they go to the shell together, in one call.
    const following = this.page.follow(() => this.toggle(true))
    const stops = [following.stop, this.notes.follow(), this.settings.follow(), this.page.watchFocus()]
    this.notes.load()
    this.settings.load()
    let barSize: string | undefined
    let panelSize: string | undefined
    const onSettings = () => {
      const settings = this.settings.settings
      if (settings === null) return
      // Size settings first, so that placement already uses the settings' sizes.
      if (settings.barSize !== barSize || settings.panelSize !== panelSize) {
        barSize = settings.barSize
        panelSize = settings.panelSize
        const bar = sizeOf(barSizes[barSize], barSizes.small)
        const panel = sizeOf(panelSizes[panelSize], panelSizes.medium)
        void this.page.applySizeSettings(bar, panel).catch(() => {})
      }
      following.place(this.startAs)
    }
    stops.push(this.settings.subscribe(onSettings))
    onSettings()
    return () => {
      for (const stop of stops) stop()
    }
  }

  /**
   * Switches between bar and panel; `want` says which, else the other one. One switch at a time:
   * the window geometry of the first must finish before the next starts. A switch asked for while
   * an expand runs is dropped (it is the double-click's own echo); one asked for while a collapse
   * finishes runs after it, so a double-click right after a collapse is not lost. So does a
   * collapse asked for in so many words (Escape, the collapse button) once the panel shows while
   * the rest of its expand runs.
   */
  toggle = async (want?: boolean): Promise<void> => {
    const collapseOfShownPanel = this.running === 'expand' && this.view.expanded && want === false
    if (this.running === 'collapse' || collapseOfShownPanel) {
      this.queued = { want }
      return
    }
    const target = want ?? !this.view.expanded
    if (this.running !== null || target === this.view.expanded) return
    this.running = target ? 'expand' : 'collapse'
    try {
      if (target) await this.expand()
      else await this.collapse()
    } catch {
      // The window stays as far as it got; the next toggle starts from the view's state.
      if (!this.view.expanded) this.view.typeAhead.cancel()
    } finally {
      this.running = null
      const queued = this.queued
      this.queued = null
      if (queued !== null) void this.toggle(queued.want)
    }
  }

  private async expand(): Promise<void> {
    const keys = new TypeAhead()
    keys.start()
    this.publish({ typeAhead: keys, expanding: true })
    const room = this.page.panelRoom()
    try {
      const geometry = this.page.setExpanded(true)
      const ready = this.panelReady()
      // The panel shows once its code is there and the window has grown to take it, before the
      // rest of the window's change ends; at the latest when all of it has.
      await Promise.race([Promise.all([geometry, ready]), Promise.all([ready, room.room])])
      this.publish({ expanded: true, expanding: false })
      await geometry
    } finally {
      room.stop()
      if (this.view.expanding) this.publish({ expanding: false })
    }
  }

  private async collapse(): Promise<void> {
    this.view.typeAhead.cancel()
    this.publish({ expanded: false })
    void this.notes.flush()
    await this.page.setExpanded(false)
  }

  private publish(change: Partial<NoteSessionView>): void {
    this.view = { ...this.view, ...change }
    for (const listener of [...this.listeners]) listener()
  }
}
