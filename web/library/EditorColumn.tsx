import type { Note, NotesModel } from '../core'
import { NoteEditor } from '../editor'
import { MoreMenu } from './MoreMenu'

export interface EditorColumnProps {
  note: Note
  model: NotesModel
  inTrash: boolean
  narrow: boolean
  desktop: boolean
  autoFocus: boolean
  tagSuggestions: readonly string[]
  defaultOnTop: boolean
  moreOpen: boolean
  onClose: () => void
  onRestore: (id: string) => void
  onPurge: (id: string) => void
  onShowNote: (id: string) => void
  onToggleMore: () => void
  onCloseMore: () => void
  onTogglePin: (id: string) => void
  onTrash: (id: string) => void
}

/** The open note: its header with the actions of the list it was opened from, and the editor. */
export function EditorColumn(props: EditorColumnProps) {
  const { note, inTrash, narrow, desktop } = props
  return (
    <section className="editor-col">
      <div className="editor-head">
        {narrow ? (
          <button type="button" className="icon-btn" title="목록으로" aria-label="목록으로" onClick={props.onClose}>
            ‹
          </button>
        ) : (
          <button type="button" className="icon-btn" title="닫기" aria-label="닫기" onClick={props.onClose}>
            ✕
          </button>
        )}
        <span className="spacer" />
        {inTrash ? (
          <>
            <button type="button" className="text-btn" onClick={() => props.onRestore(note.id)}>
              복원
            </button>
            <button type="button" className="text-btn danger" onClick={() => props.onPurge(note.id)}>
              영구 삭제
            </button>
          </>
        ) : (
          <>
            {desktop && (
              <button type="button" className="text-btn" title="이 메모를 화면에 펼쳐서 띄워요" onClick={() => props.onShowNote(note.id)}>
                메모 띄우기
              </button>
            )}
            <button
              type="button"
              className="icon-btn"
              aria-label="더 보기"
              aria-expanded={props.moreOpen}
              onClick={props.onToggleMore}
            >
              ⋯
            </button>
            {props.moreOpen && (
              <MoreMenu
                note={note}
                model={props.model}
                desktop={desktop}
                defaultOnTop={props.defaultOnTop}
                onClose={props.onCloseMore}
                onTogglePin={props.onTogglePin}
                onTrash={props.onTrash}
              />
            )}
          </>
        )}
      </div>
      <NoteEditor
        note={note}
        notes={props.model}
        tagSuggestions={props.tagSuggestions}
        readOnly={inTrash}
        autoFocus={props.autoFocus}
      />
    </section>
  )
}
