import type { Note } from './note'
import { noteColor, noteColors } from './note-colors'
import type { NotesModel } from './NotesModel'

export interface ColorPickerProps {
  note: Note
  model: Pick<NotesModel, 'update'>
  /** The larger swatches of menus. */
  big?: boolean
}

/** One swatch per colour, the note's own marked; a click gives the note that colour. */
export function ColorPicker({ note, model, big = false }: ColorPickerProps) {
  const current = noteColor(note).id
  return (
    <div className="color-picker" role="radiogroup" aria-label="메모 색상">
      {noteColors.map((color) => {
        const on = color.id === current
        const classes = ['swatch', on && 'on', big && 'big'].filter(Boolean).join(' ')
        return (
          <button
            key={color.id}
            type="button"
            role="radio"
            aria-checked={on}
            aria-label={color.name}
            title={color.name}
            className={classes}
            style={{ background: color.bar }}
            onClick={() => model.update(note.id, { color: color.id })}
          />
        )
      })}
    </div>
  )
}
