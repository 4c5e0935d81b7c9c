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
const IDLE_TIMEOUT_MS = 3000

/** Starts loading the editor once the page is idle; returns the function that calls it off. */
export function loadRichEditorWhenIdle(win: IdleWindow = window): () => void {
  const load = () => void loadRichEditor().catch(() => {})
  if (typeof win.requestIdleCallback === 'function') {
    const handle = win.requestIdleCallback(load, { timeout: IDLE_TIMEOUT_MS })
    return () => win.cancelIdleCallback?.(handle)
  }
  const timer = win.setTimeout(load, 0)
  return () => win.clearTimeout(timer)
}
