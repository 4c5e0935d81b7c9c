import type { Editor } from '@tiptap/core'
import { EditorContent, useEditor } from '@tiptap/react'
import { useEffect, useState } from 'react'

import { ChangeReporting } from './change-reporting'
import type { EditorNote } from './editor-note'
import { EditorToolbar } from './EditorToolbar'
import { replayKeys } from './replay-keys'
import { noteSchema } from './schema/document-model'
import { editingExtensions } from './schema/editing'
import { documentBody } from './stored-html/body-text'
import { noteHtml } from './stored-html/note-html'
import { readStoredHtml, writeStoredHtml } from './stored-html/stored-html'
import type { TypeAhead } from './type-ahead'

export interface RichEditorProps {
  note: EditorNote
  readOnly: boolean
  autoFocus: boolean
  onChange: (html: string, body: string) => void
  /** Keys typed before this editor had the focus; typed into it once it has. */
  typeAhead?: TypeAhead
}

const openDocument = (html: string) => readStoredHtml(noteSchema(), html)

/** The opened document, and the memory of how it serialises so that opening reports nothing. */
function openNote(html: string) {
  const doc = openDocument(html)
  return { content: doc.toJSON(), reporting: new ChangeReporting(writeStoredHtml(doc)) }
}

/**
 * The rich-text editor of one note. The host keeps one instance per note id (a `key`), so a
 * different note always starts with a fresh undo history and a fresh memory of its opening HTML.
 */
export default function RichEditor({ note, readOnly, autoFocus, onChange, typeAhead }: RichEditorProps) {
  const html = noteHtml(note)
  // Created once per instance: the editor is rebuilt whenever its extension list changes identity.
  const [extensions] = useState(editingExtensions)
  const [opening] = useState(() => openNote(html))

  const editor = useEditor(
    {
      extensions,
      content: opening.content,
      editable: !readOnly,
      autofocus: autoFocus && !readOnly ? 'end' : false,
      shouldRerenderOnTransaction: false,
      onCreate: ({ editor }) => {
        if (typeAhead) handOverWhenFocused(editor, typeAhead)
      },
      onUpdate: ({ editor }) => {
        const doc = editor.state.doc
        const written = writeStoredHtml(doc)
        if (opening.reporting.shouldReport(written)) onChange(written, documentBody(doc))
      },
    },
    [],
  )

  useEffect(() => {
    if (editor && editor.isEditable === readOnly) editor.setEditable(!readOnly, false)
  }, [editor, readOnly])

  useEffect(() => {
    if (editor) applyOutsideChange(editor, html)
  }, [editor, html])

  return (
    <div className="rich">
      {!readOnly && editor && <EditorToolbar editor={editor} />}
      <EditorContent editor={editor} className="rich-body" />
    </div>
  )
}

/**
 * The keys typed ahead belong to the editor from the moment it has the focus: until then keys still
 * land on the page (the autofocus waits for a frame, and a window may get its focus later still),
 * and from then on they reach the editor itself, after the replayed ones.
 */
function handOverWhenFocused(editor: Editor, typeAhead: TypeAhead) {
  const handOver = () => {
    editor.off('focus', handOver)
    replayKeys(editor, typeAhead.take())
  }
  if (editor.view.hasFocus()) handOver()
  else editor.on('focus', handOver)
}

/**
 * Shows a change of the note made elsewhere (another window, the sync). Never while the user is
 * typing here: their text wins, and it reaches storage as the newer change.
 */
function applyOutsideChange(editor: Editor, html: string) {
  if (editor.isDestroyed || editor.isFocused) return
  if (writeStoredHtml(editor.state.doc) === html) return
  editor
    .chain()
    .setMeta('addToHistory', false)
    .setContent(openDocument(html).toJSON(), { emitUpdate: false })
    .run()
}
