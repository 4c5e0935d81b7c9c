import { describe, expect, test } from 'vitest'

import { loadedRichEditor } from './editor-loader'
import { warmUpEditor } from './editor-warm-up'

describe('making an editor nobody sees', () => {
  test('makes a real editor, out of sight, and leaves the document as it was', async () => {
    const before = document.body.innerHTML
    const made: { editor: Element; hidden: boolean; text: string }[] = []
    const watch = new MutationObserver(() => {
      const editor = document.querySelector('.ProseMirror')
      if (editor && !made.some((m) => m.editor === editor))
        made.push({ editor, hidden: editor.closest('[aria-hidden="true"]') !== null, text: editor.textContent ?? '' })
    })
    watch.observe(document.body, { childList: true, subtree: true })
    await warmUpEditor()
    await new Promise((resolve) => setTimeout(resolve, 0))
    watch.disconnect()
    expect(made).toHaveLength(1)
    expect(made[0].hidden).toBe(true)
    expect(made[0].text).toContain('둘째')
    expect(loadedRichEditor()).not.toBeNull()
    expect(document.body.innerHTML).toBe(before)
  })
})
