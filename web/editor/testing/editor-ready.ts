import type { Editor } from '@tiptap/core'
import { act, waitFor } from '@testing-library/react'

import { loadRichEditor } from '../editor-loader'

type Surface = HTMLElement & { editor: Editor }

/**
 * Waits for the editor's code, however long a busy machine takes to load it, then for the editor
 * shown in `root` to finish its creation, and with `focused` to have taken the focus (which is
 * when the keys typed ahead reach it). Answers that editor.
 */
export async function editorReady(root: ParentNode, { focused = false } = {}): Promise<Editor> {
  await act(async () => {
    await loadRichEditor()
  })
  let editor: Editor | undefined
  await waitFor(() => {
    editor = (root.querySelector('.ProseMirror') as Surface | null)?.editor
    if (!editor?.isInitialized) throw new Error('the editor is not created yet')
    if (focused && !editor.isFocused) throw new Error('the editor has no focus yet')
  })
  return editor!
}
