import type { CSSProperties, MouseEvent } from 'react'

import { ColorPicker } from '../../core/ColorPicker'
import type { Note } from '../../core/note'
import type { NotesModel } from '../../core/NotesModel'
import { NoteEditor, type TypeAhead } from '../../editor'
import type { BarMouseDown } from '../gestures/bar-mouse-down'
import { PANEL_HEAD_TOOLTIP } from './bar-content'

export interface NotePanelProps {
  note: Note | null
  notes: NotesModel
  error: string | null
  title: string
  colorVars: CSSProperties
  tagSuggestions: readonly string[]
  /** Keys typed since the expand began, for the editor once it has the focus. */
  typeAhead: TypeAhead
  popoverOpen: boolean
  onHeadMouseDown(event: BarMouseDown): void
  onContextMenu(event: MouseEvent): void
  onNewNote(): void
  onTogglePopover(): void
  onClosePopover(): void
  onOpenLibrary(): void
  onCollapse(): void
  onHide(): void
  onTrash(): void
  onResizeMouseDown(event: MouseEvent): void
}

/** The expanded note: header, the popover of colour and removal, the editor and the resize grip. */
export function NotePanel(props: NotePanelProps) {
  const { note, popoverOpen } = props
  return (
    <div className="panel" style={props.colorVars} onContextMenu={props.onContextMenu}>
      <div className="panel-head" title={PANEL_HEAD_TOOLTIP} onMouseDown={props.onHeadMouseDown}>
        <span className="panel-title">{props.title}</span>
        <button type="button" className="icon" title="새 메모 (Ctrl+N)" onClick={props.onNewNote}>
          +
        </button>
        <button
          type="button"
          className={popoverOpen ? 'icon on' : 'icon'}
          title="색상 · 숨기기 · 휴지통"
          onClick={props.onTogglePopover}
        >
          ⋯
        </button>
        <button type="button" className="icon" title="전체 노트 창 열기" onClick={props.onOpenLibrary}>
          ☰
        </button>
        <button type="button" className="icon" title="접기 (Esc)" onClick={props.onCollapse}>
          –
        </button>
      </div>
      {popoverOpen && note !== null && (
        <>
          <div className="more-backdrop" onMouseDown={props.onClosePopover} />
          <div className="more-pop">
            <ColorPicker note={note} model={props.notes} />
            <div className="more-actions">
              <button type="button" className="text-btn" title="전체 노트 창에서 다시 띄울 수 있어요" onClick={props.onHide}>
                숨기기
              </button>
              <button type="button" className="text-btn danger" onClick={props.onTrash}>
                휴지통으로
              </button>
            </div>
          </div>
        </>
      )}
      {props.error !== null && <div className="error">{props.error}</div>}
      {note !== null ? (
        <NoteEditor
          note={note}
          notes={props.notes}
          tagSuggestions={props.tagSuggestions}
          typeAhead={props.typeAhead}
          editorAfterFirstFrame
        />
      ) : (
        <div className="empty">불러오는 중…</div>
      )}
      <div className="resize-grip" title="드래그해서 크기 조절" onMouseDown={props.onResizeMouseDown} />
    </div>
  )
}
