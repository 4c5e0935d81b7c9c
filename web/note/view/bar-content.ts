import type { Note } from '../../core/note'
import { noteBody, noteTags } from '../../core/note-fields'

export type BarContent =
  | { kind: 'initial'; text: string }
  | { kind: 'square'; text: string }
  | { kind: 'label'; title: string; tag: string | null }

/** What the collapsed bar shows, by the bar size name. */
export function barContent(sizeName: string, note: Note | null, title: string): BarContent {
  if (sizeName === 'tiny') {
    const hasText = note !== null && noteBody(note).trim() !== ''
    // The first code point, so a character outside the basic plane is not cut in half.
    return { kind: 'initial', text: hasText ? [...title][0] ?? '' : '' }
  }
  if (sizeName === 'square') {
    return { kind: 'square', text: (note ? noteBody(note) : '').trim() || '새 메모' }
  }
  const firstTag = note ? noteTags(note)[0] : undefined
  return { kind: 'label', title, tag: firstTag === undefined ? null : firstTag }
}

export const BAR_TOOLTIP_HINTS = [
  '더블클릭: 펼치기 · 우클릭: 메뉴',
  'Ctrl+드래그: 붙어 있는 메모 같이 옮기기',
  'Alt+드래그: 새 메모 떼어 내기',
]

export const PANEL_HEAD_TOOLTIP = [
  '더블클릭: 접기 · 우클릭: 메뉴',
  'Ctrl+드래그: 붙어 있는 메모 같이 옮기기',
  'Alt+드래그: 새 메모 떼어 내기',
].join('\n')

export const barTooltip = (title: string) => [title, ...BAR_TOOLTIP_HINTS].join('\n')
