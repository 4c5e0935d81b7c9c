// The page's one link to the native shell (docs/page-bridge.md). No other module touches
// window.__WISPLET_IPC__: they import the flag, the label and the typed operations from here.
//
// The decision "desktop window or plain browser" is taken once, when this module loads. A plain
// browser has no shell, so every operation below rejects there; callers branch on `isDesktop`.

/** The object that the shell injects at document start into every page it serves. */
export interface WispletIpc {
  readonly label: string
  /** Whether the system has the Windows faces the style sheet names first; absent: assume so. */
  readonly windowsFaces?: boolean
  invoke(cmd: string, args?: object): Promise<unknown>
  /** Called by the shell for every event this page listens to; the bridge installs it. */
  deliver(event: string, payload: unknown): void
}

declare global {
  interface Window {
    __WISPLET_IPC__?: WispletIpc
  }
}

export interface PhysicalPosition {
  x: number
  y: number
}

export interface PhysicalSize {
  width: number
  height: number
}

export interface WindowSize {
  width: number
  height: number
}

export interface Monitor {
  name: string
  position: PhysicalPosition
  size: PhysicalSize
  workArea: { position: PhysicalPosition; size: PhysicalSize }
  scaleFactor: number
}

export type PixelUnit = 'logical' | 'physical'

export type ResizeDirection =
  | 'East'
  | 'North'
  | 'NorthEast'
  | 'NorthWest'
  | 'South'
  | 'SouthEast'
  | 'SouthWest'
  | 'West'

export type EventHandler<T = unknown> = (payload: T) => void
export type Unlisten = () => void

/** The label of every page of the hosted web app, which has no window of its own. */
export const BROWSER_LABEL = 'web'

let ipc: WispletIpc | undefined
/** True in a desktop window, false in a plain browser. */
export let isDesktop = false
/** The window's label as the shell bound it ("note-<id>", "library", …), or "web" in a browser. */
export let windowLabel = BROWSER_LABEL
/** True in a desktop window whose system has none of the Windows faces the style sheet names first. */
export let withoutWindowsFaces = false

// One shell registration per event name, shared by every local handler of that name, so an event
// reaches each handler exactly once however the shell counts its listeners.
interface Subscription {
  handlers: Set<EventHandler>
  registration: Promise<number>
}
const subscriptions = new Map<string, Subscription>()

function deliver(event: string, payload: unknown): void {
  const subscription = subscriptions.get(event)
  if (!subscription) return
  for (const handler of [...subscription.handlers]) {
    try {
      handler(payload)
    } catch (err) {
      // One failing handler must not keep the event from the others.
      console.error(`handler of "${event}" failed`, err)
    }
  }
}

function connect(found: WispletIpc | undefined): void {
  ipc = found
  isDesktop = found !== undefined
  windowLabel = found ? found.label : BROWSER_LABEL
  withoutWindowsFaces = found?.windowsFaces === false
  subscriptions.clear()
  if (found) found.deliver = deliver
}

connect(typeof window === 'undefined' ? undefined : window.__WISPLET_IPC__)

/**
 * Takes the page's one decision again against `found` (a fake shell, or none for a plain
 * browser). Only tests call this; a real page decides once at load.
 */
export function connectBridgeForTesting(found: WispletIpc | undefined): void {
  connect(found)
}

// Every call is a message to the shell and an answer back, each handled in the one web process
// that all the bars share. Listens asked for one after another (a bar's six at start-up) go to
// the shell as one call: at the end of the turn, or before the next other call of the page, so
// that every call still reaches the shell in the order it was asked for.
interface PendingListen {
  event: string
  resolve: (eventId: number) => void
  reject: (reason: unknown) => void
}
let pendingListens: { shell: WispletIpc; listens: PendingListen[] } | null = null

function register(shell: WispletIpc, event: string): Promise<number> {
  if (pendingListens?.shell !== shell) {
    sendPendingListens()
    pendingListens = { shell, listens: [] }
    queueMicrotask(sendPendingListens)
  }
  const listens = pendingListens!.listens
  return new Promise((resolve, reject) => listens.push({ event, resolve, reject }))
}

function sendPendingListens(): void {
  if (pendingListens === null) return
  const { shell, listens } = pendingListens
  pendingListens = null
  // One listen keeps the single form.
  if (listens.length === 1) {
    const [one] = listens
    ;(shell.invoke('plugin:event|listen', { event: one.event }) as Promise<number>).then(one.resolve, one.reject)
    return
  }
  const events = listens.map((listen) => listen.event)
  ;(shell.invoke('plugin:event|listen', { events }) as Promise<unknown>).then(
    (ids) => {
      const answered = Array.isArray(ids) && ids.length === listens.length
      listens.forEach((listen, i) =>
        answered ? listen.resolve(ids[i] as number) : listen.reject('the shell answered no listener ids'),
      )
    },
    (reason: unknown) => listens.forEach((listen) => listen.reject(reason)),
  )
}

/** Runs a shell command; rejects with the shell's error text, or in a plain browser at once. */
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  if (!ipc) return Promise.reject(`${cmd} needs the desktop program`)
  sendPendingListens()
  return ipc.invoke(cmd, args) as Promise<T>
}

/**
 * Follows an event from the shell. Resolves once the shell has registered the listener, with the
 * function that ends it; calling that function again does nothing.
 */
export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<Unlisten> {
  let subscription = subscriptions.get(event)
  if (!subscription) {
    const created: Subscription = {
      handlers: new Set(),
      registration: ipc ? register(ipc, event) : invoke<number>('plugin:event|listen', { event }),
    }
    created.registration.catch(() => {
      if (subscriptions.get(event) === created) subscriptions.delete(event)
    })
    subscriptions.set(event, created)
    subscription = created
  }
  const own = subscription
  const entry = handler as EventHandler
  own.handlers.add(entry)
  try {
    await own.registration
  } catch (err) {
    own.handlers.delete(entry)
    throw err
  }
  let ended = false
  return () => {
    if (ended) return
    ended = true
    own.handlers.delete(entry)
    if (own.handlers.size > 0 || subscriptions.get(event) !== own) return
    subscriptions.delete(event)
    own.registration
      .then((eventId) => invoke('plugin:event|unlisten', { event, eventId }))
      .catch(() => {
        // The page no longer listens either way; a late event finds no handler.
      })
  }
}

/**
 * `listen` for callers that need to stop at once: returns the stop function straight away. A stop
 * asked for while the registration is still under way takes effect as soon as it completes.
 */
export function follow<T = unknown>(event: string, handler: EventHandler<T>): Unlisten {
  let stopped = false
  let unlisten: Unlisten | undefined
  listen(event, handler)
    .then((stop) => {
      if (stopped) stop()
      else unlisten = stop
    })
    .catch((err) => console.error(`cannot follow "${event}"`, err))
  return () => {
    stopped = true
    unlisten?.()
  }
}

/** Sends an event to every window, this one included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload: payload ?? null })
}

/** Sends an event to the window labelled `target` only. */
export function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit_to', { target, event, payload: payload ?? null })
}

function windowCommand<T = null>(name: string, args?: object): Promise<T> {
  return invoke<T>(`plugin:window|${name}`, args)
}

function sized(size: WindowSize, unit?: PixelUnit): object {
  return unit ? { width: size.width, height: size.height, unit } : { ...size }
}

/** Operations on this page's own window; the shell never lets a page reach another one. */
export const currentWindow = {
  scaleFactor: () => windowCommand<number>('scale_factor'),
  outerPosition: () => windowCommand<PhysicalPosition>('outer_position'),
  outerSize: () => windowCommand<PhysicalSize>('outer_size'),
  currentMonitor: () => windowCommand<Monitor | null>('current_monitor'),
  /** Size in logical pixels unless `unit` says physical. */
  setSize: (size: WindowSize, unit?: PixelUnit) => windowCommand('set_size', sized(size, unit)),
  /** A null size removes the minimum. */
  setMinSize: (size: WindowSize | null, unit?: PixelUnit) =>
    windowCommand('set_min_size', size ? sized(size, unit) : {}),
  /** Position in physical pixels unless `unit` says logical. */
  setPosition: (position: PhysicalPosition, unit?: PixelUnit) =>
    windowCommand('set_position', unit ? { ...position, unit } : { ...position }),
  setResizable: (value: boolean) => windowCommand('set_resizable', { value }),
  show: () => windowCommand('show'),
  setFocus: () => windowCommand('set_focus'),
  /** A close request; the shell may refuse it (a note bar hides instead). */
  close: () => windowCommand('close'),
  startDragging: () => windowCommand('start_dragging'),
  startResizeDragging: (direction: ResizeDirection) =>
    windowCommand('start_resize_dragging', { direction }),
  /** The window's new outer position, physical, whoever moved it. */
  onMoved: (handler: EventHandler<PhysicalPosition>) => listen('window-moved', handler),
  /** The window's new outer size, physical. */
  onResized: (handler: EventHandler<PhysicalSize>) => listen('window-resized', handler),
}

export type MenuItem =
  | { kind: 'item'; id: string; text: string; enabled?: boolean }
  | { kind: 'check'; id: string; text: string; checked: boolean; enabled?: boolean }
  | { kind: 'separator' }
  | { kind: 'submenu'; text: string; items: MenuItem[]; enabled?: boolean }

/** Native popup menus: build, show at the cursor, release. */
export const nativeMenu = {
  /** Builds the menu and answers its resource id. */
  create: (items: MenuItem[]) => invoke<number>('plugin:menu|new', { items }),
  /** Shows the menu at the cursor; the chosen item's id, or null when it was dismissed. */
  popup: (rid: number) => invoke<string | null>('plugin:menu|popup', { rid }),
  release: (rid: number) => invoke<null>('plugin:resources|close', { rid }),
}

/** Start at login. */
export const autostart = {
  isEnabled: () => invoke<boolean>('plugin:autostart|is_enabled'),
  enable: () => invoke<null>('plugin:autostart|enable'),
  disable: () => invoke<null>('plugin:autostart|disable'),
}

/** Opens a mailto:, tel:, http: or https: address with the system's handler. */
export function openUrl(url: string, openWith?: string): Promise<null> {
  return invoke<null>('plugin:opener|open_url', openWith ? { url, with: openWith } : { url })
}

export interface OAuthListenerConfig {
  /** Loopback ports tried in order. */
  ports: number[]
  /** The page the listener serves to the browser after the redirect. */
  response: string
}

/** The loopback listener that receives an OAuth redirect on 127.0.0.1. */
export const oauth = {
  /** Starts listening; answers the port it bound. */
  start: (config: OAuthListenerConfig) => invoke<number>('plugin:oauth|start', { config }),
  cancel: (port: number) => invoke<null>('plugin:oauth|cancel', { port }),
  /** The full callback address the browser was redirected to. */
  onUrl: (handler: EventHandler<string>) => listen('oauth://url', handler),
}
