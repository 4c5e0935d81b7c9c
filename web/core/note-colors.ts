import type { CSSProperties } from 'react'
import type { Note } from './note'

export interface NoteColor {
  id: string
  /** Shown as the swatch's tooltip and the colour menu's item text. */
  name: string
  /** The bar and the swatch. */
  bar: string
  /** Text on the bar. */
  text: string
  /** The expanded panel's background; empty where the style sheet's own background applies. */
  tint: string
}

/** In the order of every colour menu and picker and of arranging by colour. */
export const noteColors: readonly NoteColor[] = [
  { id: 'yellow', name: '노랑', bar: '#fbe27a', text: '#3a2f00', tint: '#fff9d6' },
  { id: 'orange', name: '주황', bar: '#f5a25d', text: '#3b1d00', tint: '#fff3e8' },
  { id: 'pink', name: '분홍', bar: '#f28bb1', text: '#3d0a1f', tint: '#fff0f5' },
  { id: 'purple', name: '보라', bar: '#b79cf2', text: '#22114a', tint: '#f6f2ff' },
  { id: 'blue', name: '파랑', bar: '#7fb2f0', text: '#0b2545', tint: '#edf5ff' },
  { id: 'green', name: '초록', bar: '#8fd19e', text: '#0f3418', tint: '#eefaf0' },
  { id: 'gray', name: '회색', bar: '#c3c8d0', text: '#1f2329', tint: '#f5f6f8' },
  { id: 'navy', name: '남색', bar: '#262b36', text: '#f3f4f6', tint: '' },
]

// The page's colour for notes without one of their own; the settings replace it when applied.
let defaultColorId = 'yellow'

export function setDefaultColor(id: string): void {
  defaultColorId = id
}

export function pageDefaultColor(): string {
  return defaultColorId
}

function ownColor(note: Pick<Note, 'color'> | null | undefined): string | undefined {
  const color = note?.color
  return typeof color === 'string' && color !== '' && color !== 'default' ? color : undefined
}

/**
 * The note's colour; an absent or "default" colour is `fallback` (the page default unless given),
 * an unknown one yellow.
 */
export function noteColor(note?: Pick<Note, 'color'> | null, fallback: string = defaultColorId): NoteColor {
  const id = ownColor(note) ?? fallback
  return noteColors.find((entry) => entry.id === id) ?? noteColors[0]
}

/** The colour as the style sheet's run-time properties, for a bar's or panel's root element. */
export function noteColorVars(note?: Pick<Note, 'color'> | null): CSSProperties {
  const color = noteColor(note)
  const vars: Record<string, string> = { '--note-bar': color.bar, '--note-text': color.text }
  if (color.tint !== '') vars['--note-tint'] = color.tint
  return vars as CSSProperties
}
