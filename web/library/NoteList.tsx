import { memo, type CSSProperties } from 'react'

import { noteColor, noteExcerpt, notePreview, noteTitle, type Note } from '../core'
import { NoteMeta } from './NoteMeta'
import { SwipeRow, type SwipeActions } from './SwipeRow'

export interface NotesViewProps {
  notes: readonly Note[]
  selectedId: string | null
  onSelect: (id: string) => void
  swipe?: SwipeActions
}

const isPinned = (note: Note) => note.pinned === true
const rightLabel = (note: Note) => (isPinned(note) ? '고정 해제' : '고정')

interface RowProps {
  note: Note
  selected: boolean
  onSelect: (id: string) => void
  swipe?: SwipeActions
}

// A row re-renders only when its note (notes are replaced, never changed in place), its selection
// or its handlers change, so typing in the search field redraws only the rows that come and go.
const ListRow = memo(function ListRow({ note, selected, onSelect, swipe }: RowProps) {
  const preview = notePreview(note)
  return (
    <SwipeRow
      as="li"
      id={note.id}
      className={selected ? 'nl-item sel' : 'nl-item'}
      actions={swipe}
      rightLabel={rightLabel(note)}
      onClick={() => onSelect(note.id)}
    >
      <div className="nl-title">
        <span className="dot" style={{ background: noteColor(note).bar }} />
        {isPinned(note) && <span className="pin-label">고정</span>}
        <span>{noteTitle(note)}</span>
      </div>
      {preview !== '' && <div className="nl-preview">{preview}</div>}
      <NoteMeta note={note} />
    </SwipeRow>
  )
})

/** The notes as a list of rows: title with its colour dot, preview and meta line. */
export function NoteList({ notes, selectedId, onSelect, swipe }: NotesViewProps) {
  return (
    <ul className="note-list">
      {notes.map((note) => (
        <ListRow key={note.id} note={note} selected={note.id === selectedId} onSelect={onSelect} swipe={swipe} />
      ))}
    </ul>
  )
}

const CardItem = memo(function CardItem({ note, selected, onSelect, swipe }: RowProps) {
  const body = noteExcerpt(note, 280)
  return (
    <SwipeRow
      id={note.id}
      className={selected ? 'card sel' : 'card'}
      style={{ '--card': noteColor(note).bar } as CSSProperties}
      actions={swipe}
      rightLabel={rightLabel(note)}
      onClick={() => onSelect(note.id)}
    >
      <div className="card-title">
        {isPinned(note) && <span className="pin-label">고정</span>}
        <span>{noteTitle(note)}</span>
      </div>
      {body !== '' && <div className="card-body">{body}</div>}
      <NoteMeta note={note} />
    </SwipeRow>
  )
})

/** The notes as a grid of cards in their colours: title, the first lines of the body and meta line. */
export function NoteCards({ notes, selectedId, onSelect, swipe }: NotesViewProps) {
  return (
    <div className="cards">
      {notes.map((note) => (
        <CardItem key={note.id} note={note} selected={note.id === selectedId} onSelect={onSelect} swipe={swipe} />
      ))}
    </div>
  )
}
