/**
 * What the editor needs of a note and of the notes model. Both are structural, so the page's full
 * note record and its notes model fit them as they are.
 */
export interface EditorNote {
  id: string
  body?: string
  html?: string
  tags?: string[]
}

export interface NotePatch {
  html?: string
  body?: string
  tags?: string[]
}

export interface NoteUpdates {
  update(id: string, patch: NotePatch): void
}
