import { Suspense, useEffect, useState } from 'react'

import { noteTags } from '../core/note-fields'
import type { EditorNote, NoteUpdates } from './editor-note'
import { lazyChunk } from '../shell/lazy-chunk'
import { loadedRichEditor, loadRichEditor } from './editor-loader'
import { TagInput } from './tags/TagInput'
import { TypeAhead } from './type-ahead'

// The editor toolkit is most of the page's script; windows that never show an editor (the tip,
// the settings) never load it.
const LazyRichEditor = lazyChunk(loadRichEditor)

export interface NoteEditorProps {
  note: EditorNote
  notes: NoteUpdates
  tagSuggestions: readonly string[]
  readOnly?: boolean
  autoFocus?: boolean
  /**
   * Keys typed before the editor has the focus. A host that opens the editor on a user's action
   * starts it then; otherwise a focused editor starts its own when this block appears.
   */
  typeAhead?: TypeAhead
  /**
   * Makes the editor a frame after the block first shows, so that a host that appears at once (the
   * note panel) is drawn without waiting for the editor's making; keys typed meanwhile wait.
   */
  editorAfterFirstFrame?: boolean
}

/** The editing block of a note: the rich-text editor and, unless read-only, the tag line. */
export function NoteEditor(props: NoteEditorProps) {
  const { note, notes, tagSuggestions, readOnly = false, autoFocus = true } = props
  const id = note.id
  const [ownTypeAhead] = useState(() => new TypeAhead())
  const typeAhead = props.typeAhead ?? ownTypeAhead
  const takesTyping = autoFocus && !readOnly
  // Chosen once: a block that switched from the one to the other would make a new editor.
  const [RichEditor] = useState(() => loadedRichEditor()?.default ?? LazyRichEditor)
  const [editorShown, setEditorShown] = useState(!props.editorAfterFirstFrame)
  useEffect(() => {
    if (editorShown) return
    const frame = requestAnimationFrame(() => setEditorShown(true))
    return () => cancelAnimationFrame(frame)
  }, [editorShown])
  useEffect(() => {
    if (!takesTyping) return
    typeAhead.start()
    // Gone before its editor was created: nothing takes the keys any more.
    return () => typeAhead.cancel()
  }, [typeAhead, takesTyping])
  return (
    <div className="editor">
      <Suspense fallback={<div className="rich" />}>
        {editorShown ? (
          <RichEditor
            key={id}
            note={note}
            readOnly={readOnly}
            autoFocus={autoFocus}
            onChange={(html, body) => notes.update(id, { html, body })}
            typeAhead={takesTyping ? typeAhead : undefined}
          />
        ) : (
          <div className="rich" />
        )}
      </Suspense>
      {!readOnly && (
        <TagInput
          tags={noteTags(note)}
          suggestions={tagSuggestions}
          onChange={(tags) => notes.update(id, { tags })}
          registerDraft={notes.addDraft}
        />
      )}
    </div>
  )
}
