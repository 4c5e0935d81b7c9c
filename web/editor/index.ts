// The editor block for the views. The rich-text editor itself is loaded on first use, so nothing
// exported here pulls in the editor toolkit.
export { NoteEditor } from './NoteEditor'
export type { NoteEditorProps } from './NoteEditor'
export { TagInput } from './tags/TagInput'
export { noteHtml } from './stored-html/note-html'
export { highlightPens } from './highlight-pens'
export type { EditorNote, NotePatch, NoteUpdates } from './editor-note'
export { loadRichEditor, loadRichEditorOnFirstTouch } from './editor-loader'
export { TypeAhead, type TypedKey } from './type-ahead'
