import type { Editor } from '@tiptap/core'
import { act } from '@testing-library/react'

import { loadRichEditor } from '../editor-loader'

/**
 * Waits for the editor's code, however long a busy machine takes to load it, then lets React show
 * it and the editor finish its creation (its focus, and the keys typed ahead). Answers the editor
 * shown in `root`.
 */
export async function editorReady(root: ParentNode): Promise<Editor> {
  await act(async () => {
    await loadRichEditor()
  })
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)))
  const surface = root.querySelector('.ProseMirror') as (HTMLElement & { editor: Editor }) | null
  if (surface === null) throw new Error('the editor is not shown')
  return surface.editor
}
