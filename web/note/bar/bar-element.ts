// The collapsed bar drawn with plain DOM calls: the same element, classes, colour properties,
// tooltip and content as the bar view, for a page that has not loaded the view's framework.
import type { Note } from '../../core/note'
import { noteColorVars } from '../../core/note-colors'
import { noteTitle } from '../../core/note-text'
import { barContent, barTooltip, type BarContent } from '../view/bar-content'

export interface BarLook {
  sizeName: string
  content: BarContent
  title: string
  colorVars: Record<string, string>
}

/** What the bar of `note` (none while it is not loaded) shows at the bar size `sizeName`. */
export function barLook(note: Note | null, sizeName: string): BarLook {
  const title = note ? noteTitle(note) : '…'
  return {
    sizeName,
    content: barContent(sizeName, note, title),
    title,
    colorVars: noteColorVars(note) as Record<string, string>,
  }
}

function span(className: string, text: string): HTMLSpanElement {
  const element = document.createElement('span')
  element.className = className
  element.textContent = text
  return element
}

function contentElements(content: BarContent): HTMLElement[] {
  switch (content.kind) {
    case 'initial':
      return [span('bar-initial', content.text)]
    case 'square':
      return [span('bar-square-text', content.text)]
    case 'label':
      return content.tag === null
        ? [span('bar-label', content.title)]
        : [span('bar-label', content.title), span('bar-tag', `#${content.tag}`)]
  }
}

/** Draws `look` into `element`, replacing what it showed; without the tooltip while it expands. */
export function drawBar(element: HTMLElement, look: BarLook, { tooltip }: { tooltip: boolean }): void {
  element.className = `bar bar-${look.sizeName}`
  element.removeAttribute('style')
  for (const [name, value] of Object.entries(look.colorVars)) element.style.setProperty(name, value)
  if (tooltip) element.title = barTooltip(look.title)
  else element.removeAttribute('title')
  element.replaceChildren(...contentElements(look.content))
}
