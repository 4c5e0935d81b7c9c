// The rich-text editor's code is most of the page's script, so it is a chunk of its own, loaded
// on first use. A page that will probably show it starts the load at the first sign of use.
type RichEditorModule = typeof import('./RichEditor')

let loading: Promise<RichEditorModule> | null = null
let loaded: RichEditorModule | null = null

/** The editor's module; one load per page, tried again after a failed one. */
export function loadRichEditor(): Promise<RichEditorModule> {
  loading ??= import('./RichEditor').then(
    (module) => (loaded = module),
    (failure: unknown) => {
      loading = null
      throw failure
    },
  )
  return loading
}

/**
 * The editor's module once a load has finished, else null. A view that finds it there shows the
 * editor at once: waiting on a load that is already done would still hold the editor back for the
 * UI framework's delay between a placeholder and what replaces it.
 */
export function loadedRichEditor(): RichEditorModule | null {
  return loaded
}

/**
 * Starts loading the editor at the first press on the page or the first time it takes the focus;
 * returns the function that calls it off. A note window expands with a double-click, so its first
 * press starts the load before the expand, and keys typed meanwhile wait for the editor. Idle
 * windows never load it: fifty bars would each evaluate and keep an editor they may never show.
 */
export function loadRichEditorOnFirstTouch(
  win: Pick<Window, 'addEventListener' | 'removeEventListener'> = window,
  load: () => Promise<unknown> = loadRichEditor,
): () => void {
  const events = ['pointerdown', 'mousedown', 'focus'] as const
  const stop = () => events.forEach((name) => win.removeEventListener(name, start, true))
  function start() {
    stop()
    void load().catch(() => {})
  }
  events.forEach((name) => win.addEventListener(name, start, true))
  return stop
}
