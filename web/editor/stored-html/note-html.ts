/** The fields of a note that decide what the editor opens. */
export interface NoteText {
  body?: unknown
  html?: unknown
}

const escapeText = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')

/**
 * The HTML the editor opens for a note: its stored `html` when it has one (even an empty one, as a
 * purged note does); otherwise every line of the plain-text body as its own paragraph.
 */
export function noteHtml(note: NoteText): string {
  if (typeof note.html === 'string') return note.html
  if (typeof note.body !== 'string' || note.body === '') return ''
  return note.body
    .split('\n')
    .map((line) => `<p>${escapeText(line)}</p>`)
    .join('')
}
