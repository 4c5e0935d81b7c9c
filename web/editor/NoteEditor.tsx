import { lazy, Suspense } from 'react'

import type { EditorNote, NoteUpdates } from './editor-note'
import { TagInput } from './tags/TagInput'

// The editor toolkit is most of the page's script; windows that never show an editor (a bar, the
// tip, the settings) never load it.
const RichEditor = lazy(() => import('./RichEditor'))

export interface NoteEditorProps {
  note: EditorNote
  notes: NoteUpdates
  tagSuggestions: readonly string[]
  readOnly?: boolean
  autoFocus?: boolean
}

const NO_TAGS: readonly string[] = []

/** The editing block of a note: the rich-text editor and, unless read-only, the tag line. */
export function NoteEditor({ note, notes, tagSuggestions, readOnly = false, autoFocus = true }: NoteEditorProps) {
  const id = note.id
  return (
    <div className="editor">
      <Suspense fallback={<div className="rich" />}>
        <RichEditor
          key={id}
          note={note}
          readOnly={readOnly}
          autoFocus={autoFocus}
          onChange={(html, body) => notes.update(id, { html, body })}
        />
      </Suspense>
      {!readOnly && (
        <TagInput
          tags={note.tags ?? NO_TAGS}
          suggestions={tagSuggestions}
          onChange={(tags) => notes.update(id, { tags })}
        />
      )}
    </div>
  )
}
