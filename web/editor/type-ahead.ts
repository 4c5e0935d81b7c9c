// Keys typed while an editor is on its way (its code loading, the window turning into the panel)
// land on the page's body and would be lost. A type-ahead collects them from the moment the host
// knows an editor will take the focus, and the editor replays them, in order, once it has it.

export type TypedKey = { kind: 'text'; text: string } | { kind: 'key'; name: 'Enter' | 'Backspace' }

function editableTarget(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null
  if (element === null || element.nodeType !== 1) return false
  return element.closest('input, textarea, select, [contenteditable]:not([contenteditable="false"])') !== null
}

/** The key as typing, or null for keys that are not text (shortcuts, navigation, Escape). */
export function typedKey(event: KeyboardEvent): TypedKey | null {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return null
  if (event.key === 'Enter' || event.key === 'Backspace') return { kind: 'key', name: event.key }
  // One character (a code point, so an emoji counts as one); named keys such as "Tab" are longer.
  return [...event.key].length === 1 ? { kind: 'text', text: event.key } : null
}

/** One use: from the start until an editor takes the keys (or the host calls it off). */
export class TypeAhead {
  private keys: TypedKey[] = []
  private stopListening: (() => void) | null = null
  private handedOver = false

  /** Starts collecting the keys that reach no field of the page; never again once handed over. */
  start(target: Document = document): void {
    if (this.stopListening || this.handedOver) return
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || editableTarget(event.target)) return
      const key = typedKey(event)
      if (key === null) return
      event.preventDefault()
      this.keys.push(key)
    }
    target.addEventListener('keydown', onKeyDown, true)
    this.stopListening = () => target.removeEventListener('keydown', onKeyDown, true)
  }

  /** Stops collecting for good and hands over what was typed, oldest first. */
  take(): TypedKey[] {
    this.handedOver = true
    return this.stop()
  }

  /** Stops collecting and forgets what was typed; a later start collects anew. */
  cancel(): void {
    this.stop()
  }

  private stop(): TypedKey[] {
    this.stopListening?.()
    this.stopListening = null
    const keys = this.keys
    this.keys = []
    return keys
  }
}
