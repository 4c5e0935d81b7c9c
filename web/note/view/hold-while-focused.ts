/**
 * Runs `hold` while the focus is inside an element matching `selector` under `target`, and its
 * release when the focus leaves it; returns the function that stops watching (releasing too).
 */
export function holdWhileFocused(target: Document | HTMLElement, selector: string, hold: () => () => void): () => void {
  let release: (() => void) | null = null
  const inside = (node: EventTarget | null) => typeof (node as Element | null)?.closest === 'function' && (node as Element).closest(selector) !== null
  const onFocusIn = (event: FocusEvent) => {
    if (inside(event.target)) release ??= hold()
  }
  const onFocusOut = (event: FocusEvent) => {
    if (inside(event.relatedTarget)) return
    release?.()
    release = null
  }
  target.addEventListener('focusin', onFocusIn as EventListener)
  target.addEventListener('focusout', onFocusOut as EventListener)
  return () => {
    target.removeEventListener('focusin', onFocusIn as EventListener)
    target.removeEventListener('focusout', onFocusOut as EventListener)
    release?.()
    release = null
  }
}
