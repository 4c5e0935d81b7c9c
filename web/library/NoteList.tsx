import { memo, type CSSProperties } from 'react'

import { hasSpaceRuns, noteColor, noteExcerpt, notePreview, noteTitle, type Note } from '../core'
import { NoteMeta } from './NoteMeta'
import { SwipeRow, type SwipeActions } from './SwipeRow'

export interface NotesViewProps {
  notes: readonly Note[]
  selectedId: string | null
  /** The colour of notes without one of their own. */
  defaultColor: string
  onSelect: (id: string) => void
  swipe?: SwipeActions
}

const isPinned = (note: Note) => note.pinned === true
const rightLabel = (note: Note) => (isPinned(note) ? '고정 해제' : '고정')

interface RowProps {
  note: Note
  selected: boolean
  defaultColor: string
  onSelect: (id: string) => void
  swipe?: SwipeActions
}

// A row re-renders only when its note (notes are replaced, never changed in place), its selection,
// the default colour or its handlers change, so typing in the search field redraws only the rows that come and go.
const ListRow = memo(function ListRow({ note, selected, defaultColor, onSelect, swipe }: RowProps) {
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
        <span className="dot" style={{ background: noteColor(note, defaultColor).bar }} />
        {isPinned(note) && <span className="pin-label">고정</span>}
        <span>{noteTitle(note)}</span>
      </div>
      {preview !== '' && <div className="nl-preview">{preview}</div>}
      <NoteMeta note={note} />
    </SwipeRow>
  )
})

/** The notes as a list of rows: title with its colour dot, preview and meta line. */
export function NoteList({ notes, selectedId, defaultColor, onSelect, swipe }: NotesViewProps) {
  return (
    <ul className="note-list">
      {notes.map((note) => (
        <ListRow key={note.id} note={note} selected={note.id === selectedId} defaultColor={defaultColor} onSelect={onSelect} swipe={swipe} />
      ))}
    </ul>
  )
}

const CardItem = memo(function CardItem({ note, selected, defaultColor, onSelect, swipe }: RowProps) {
  const body = noteExcerpt(note, 280)
  return (
    <SwipeRow
      id={note.id}
      className={selected ? 'card sel' : 'card'}
      style={{ '--card': noteColor(note, defaultColor).bar } as CSSProperties}
      actions={swipe}
      rightLabel={rightLabel(note)}
      onClick={() => onSelect(note.id)}
    >
      <div className="card-title">
        {isPinned(note) && <span className="pin-label">고정</span>}
        <span>{noteTitle(note)}</span>
      </div>
      {body !== '' && <div className={hasSpaceRuns(body) ? 'card-body spaced' : 'card-body'}>{body}</div>}
      <NoteMeta note={note} />
    </SwipeRow>
  )
})

/** The notes as a grid of cards in their colours: title, the first lines of the body and meta line. */
export function NoteCards({ notes, selectedId, defaultColor, onSelect, swipe }: NotesViewProps) {
  return (
    <div className="cards">
      {notes.map((note) => (
        <CardItem key={note.id} note={note} selected={note.id === selectedId} defaultColor={defaultColor} onSelect={onSelect} swipe={swipe} />
      ))}
    </div>
  )
}
