import type { Extensions } from '@tiptap/core'
import { getSchema } from '@tiptap/core'
import { Blockquote } from '@tiptap/extension-blockquote'
import { Bold } from '@tiptap/extension-bold'
import { Code } from '@tiptap/extension-code'
import { CodeBlock } from '@tiptap/extension-code-block'
import { Document } from '@tiptap/extension-document'
import { HardBreak } from '@tiptap/extension-hard-break'
import { Heading } from '@tiptap/extension-heading'
import { HorizontalRule } from '@tiptap/extension-horizontal-rule'
import { Italic } from '@tiptap/extension-italic'
import { BulletList, ListItem, ListKeymap } from '@tiptap/extension-list'
import { Paragraph } from '@tiptap/extension-paragraph'
import { Strike } from '@tiptap/extension-strike'
import { Text } from '@tiptap/extension-text'
import { Underline } from '@tiptap/extension-underline'
import type { Schema } from '@tiptap/pm/model'

import { NoteHighlight } from './highlight'
import { NoteLink } from './link'
import { NoteOrderedList } from './ordered-list'
import { NoteTaskItem, TaskList } from './task-list'

/**
 * The block and mark kinds of a note, with their parse and render rules, shortcuts and typing
 * rules. The order of the marks here is their nesting order in the stored HTML (the link mark
 * ranks itself first): link, bold, code, italic, strike, underline, highlight.
 *
 * Marks come before the blocks because a later extension's keys are tried first: bold also
 * answers Ctrl+B with Shift held (for Caps Lock), which must not swallow the blockquote's
 * Ctrl+Shift+B.
 */
export function documentModelExtensions(): Extensions {
  return [
    NoteLink,
    Bold,
    Code,
    Italic,
    Strike,
    Underline,
    NoteHighlight,
    Document,
    Paragraph,
    Text,
    Heading.configure({ levels: [1, 2, 3, 4, 5, 6] }),
    Blockquote,
    BulletList,
    NoteOrderedList,
    ListItem,
    ListKeymap,
    TaskList,
    NoteTaskItem,
    CodeBlock,
    HorizontalRule,
    HardBreak,
  ]
}

let sharedSchema: Schema | null = null

/** The schema of the document model, built once, for reading and writing HTML without an editor. */
export function noteSchema(): Schema {
  sharedSchema ??= getSchema(documentModelExtensions())
  return sharedSchema
}
