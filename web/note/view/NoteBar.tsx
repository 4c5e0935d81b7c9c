import type { CSSProperties, MouseEvent } from 'react'

import type { BarMouseDown } from '../gestures/bar-mouse-down'
import { barTooltip, type BarContent } from './bar-content'

export interface NoteBarProps {
  sizeName: string
  content: BarContent
  title: string
  colorVars: CSSProperties
  /** False while the bar turns into the panel: a tooltip shown now would stay over the panel. */
  tooltip: boolean
  onMouseDown(event: BarMouseDown): void
  onContextMenu(event: MouseEvent): void
}

/** The collapsed note: one thin coloured strip. */
export function NoteBar({ sizeName, content, title, colorVars, tooltip, onMouseDown, onContextMenu }: NoteBarProps) {
  return (
    <div
      className={`bar bar-${sizeName}`}
      style={colorVars}
      title={tooltip ? barTooltip(title) : undefined}
      onMouseDown={onMouseDown}
      onContextMenu={onContextMenu}
    >
      {content.kind === 'initial' && <span className="bar-initial">{content.text}</span>}
      {content.kind === 'square' && <span className="bar-square-text">{content.text}</span>}
      {content.kind === 'label' && (
        <>
          <span className="bar-label">{content.title}</span>
          {content.tag !== null && <span className="bar-tag">#{content.tag}</span>}
        </>
      )}
    </div>
  )
}
