import { Highlight } from '@tiptap/extension-highlight'

/**
 * Highlight with an optional colour. A coloured mark is written with `data-color` (the colour as
 * given, so it reads back unchanged) and an inline style that the page's CSS object model
 * serialises; a mark without a usable colour is a bare `mark`.
 */
export const NoteHighlight = Highlight.configure({ multicolor: true })
