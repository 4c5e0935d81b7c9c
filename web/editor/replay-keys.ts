import type { Editor } from '@tiptap/core'
import type { EditorView } from '@tiptap/pm/view'

import type { TypedKey } from './type-ahead'

/** What the browser itself does for Backspace when no key binding took it: one character goes. */
function deleteBackward(view: EditorView): void {
  const { state } = view
  const { empty, $from, from } = state.selection
  if (!empty) {
    view.dispatch(state.tr.deleteSelection())
    return
  }
  if ($from.parentOffset === 0) return
  const before = $from.parent.textBetween(Math.max(0, $from.parentOffset - 2), $from.parentOffset, undefined, '\ufffc')
  // A character outside the basic plane is two code units; it goes as one.
  const width = /[\ud800-\udbff][\udc00-\udfff]$/.test(before) ? 2 : 1
  view.dispatch(state.tr.delete(from - width, from))
}

function pressKey(view: EditorView, name: 'Enter' | 'Backspace'): void {
  const event = new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true })
  const handled = view.someProp('handleKeyDown', (handle) => handle(view, event))
  if (!handled && name === 'Backspace') deleteBackward(view)
}

function typeText(view: EditorView, text: string): void {
  const { from, to } = view.state.selection
  const insert = () => view.state.tr.insertText(text, from, to)
  const handled = view.someProp('handleTextInput', (handle) => handle(view, from, to, text, insert))
  if (!handled) view.dispatch(insert())
}

/**
 * Types the keys into the editor at its selection as if they had been typed there: text goes
 * through the editor's text-input handling (so "# " still makes a heading), Enter and Backspace
 * through its key bindings, and what no binding takes is done as the browser would.
 */
export function replayKeys(editor: Editor, keys: readonly TypedKey[]): void {
  if (editor.isDestroyed || !editor.isEditable) return
  const view = editor.view
  for (const key of keys) {
    if (key.kind === 'key') pressKey(view, key.name)
    else typeText(view, key.text)
  }
}
