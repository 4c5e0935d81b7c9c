import type { Extensions } from '@tiptap/core'
import { Dropcursor, Gapcursor, Placeholder, UndoRedo } from '@tiptap/extensions'

import { documentModelExtensions } from './document-model'

export const PLACEHOLDER_TEXT = '첫 줄이 제목이 됩니다'

/**
 * Everything the editing surface adds to the document model: undo history, drop and gap cursors
 * and the first-line placeholder. Nothing appends a trailing block, so a note's stored HTML ends
 * where the user's text ends.
 */
export function editingExtensions(): Extensions {
  return [
    ...documentModelExtensions(),
    UndoRedo.configure({ depth: 100, newGroupDelay: 500 }),
    Dropcursor,
    Gapcursor,
    Placeholder.configure({
      placeholder: PLACEHOLDER_TEXT,
      showOnlyWhenEditable: true,
      showOnlyCurrent: true,
      includeChildren: false,
    }),
  ]
}
