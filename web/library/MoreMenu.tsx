import { ColorPicker, type Note, type NotesModel } from '../core'
import { noteOnTop } from './library-derived'

export interface MoreMenuProps {
  note: Note | null
  model: Pick<NotesModel, 'update'>
  desktop: boolean
  defaultOnTop: boolean
  onClose: () => void
  onTogglePin: (id: string) => void
  onTrash: (id: string) => void
}

/** The "⋯" menu of the open note: colour, pin, on-screen flags and the trash. */
export function MoreMenu({ note, model, desktop, defaultOnTop, onClose, onTogglePin, onTrash }: MoreMenuProps) {
  if (note === null) return null
  const id = note.id
  const onTop = noteOnTop(note, defaultOnTop)
  const then = (action: () => void) => () => {
    action()
    onClose()
  }
  return (
    <>
      <div className="menu-backdrop" onClick={onClose} />
      <div className="more-menu" role="menu">
        <div className="more-label">색상</div>
        <ColorPicker note={note} model={model} />
        <button type="button" role="menuitem" onClick={then(() => onTogglePin(id))}>
          {note.pinned === true ? '고정 풀기' : '맨 위에 고정'}
        </button>
        {desktop && (
          <button type="button" role="menuitem" onClick={then(() => model.update(id, { onTop: !onTop }))}>
            {onTop ? '✓ 항상 위에 표시' : '항상 위에 표시'}
          </button>
        )}
        {desktop && note.hidden !== true && (
          <button type="button" role="menuitem" onClick={then(() => model.update(id, { hidden: true }))}>
            PC 화면에서 숨기기
          </button>
        )}
        <button type="button" role="menuitem" className="danger" onClick={then(() => onTrash(id))}>
          휴지통으로
        </button>
      </div>
    </>
  )
}
