// The rich-text editor's code is most of the page's script, so it is a chunk of its own, loaded
// on first use. A page that will probably show it loads it early, once it has nothing else to do.
type RichEditorModule = typeof import('./RichEditor')

let loading: Promise<RichEditorModule> | null = null

/** The editor's module; one load per page, tried again after a failed one. */
export function loadRichEditor(): Promise<RichEditorModule> {
  loading ??= import('./RichEditor').catch((failure: unknown) => {
    loading = null
    throw failure
  })
  return loading
}

interface IdleWindow {
  requestIdleCallback?: (callback: () => void, options?: { timeout: number }) => number
  cancelIdleCallback?: (handle: number) => void
  setTimeout: typeof setTimeout
  clearTimeout: typeof clearTimeout
}

/** Even a page that never turns idle loads it this long after asking. */
const IDLE_TIMEOUT_MS = 10_000
/** Without an idle callback (WebKitGTK has none), the page counts as idle when timers of this step... */
const QUIET_STEP_MS = 100
/** ...run this many times in a row no later than this. */
const QUIET_STEPS = 3
const QUIET_LATENESS_MS = 20

/**
 * Calls back once the page's thread has been free for a while: by the browser's idle callback, or
 * else when a few short timers in a row have run on time. Many windows starting together keep
 * each other's timers late, so they wait for the start-up to end rather than add to it.
 */
export function whenIdle(win: IdleWindow, callback: () => void, now: () => number): () => void {
  if (typeof win.requestIdleCallback === 'function') {
    const handle = win.requestIdleCallback(callback, { timeout: IDLE_TIMEOUT_MS })
    return () => win.cancelIdleCallback?.(handle)
  }
  const started = now()
  let calm = 0
  let timer: ReturnType<typeof setTimeout>
  const step = () => {
    const due = now() + QUIET_STEP_MS
    timer = win.setTimeout(() => {
      calm = now() - due <= QUIET_LATENESS_MS ? calm + 1 : 0
      if (calm >= QUIET_STEPS || now() - started >= IDLE_TIMEOUT_MS) callback()
      else step()
    }, QUIET_STEP_MS)
  }
  step()
  return () => win.clearTimeout(timer)
}

/** Starts loading the editor once the page is idle; returns the function that calls it off. */
export function loadRichEditorWhenIdle(win: IdleWindow = window, now: () => number = () => performance.now()): () => void {
  return whenIdle(win, () => void loadRichEditor().catch(() => {}), now)
}
