// A page that shows one note editor for the browser tests. The tests drive it through
// `window.harness`: open a note, read the updates the notes model received, change the note from
// outside, switch read-only.
import { useState } from 'react'
import { createRoot } from 'react-dom/client'
import { flushSync } from 'react-dom'

import type { EditorNote, NotePatch } from '../editor-note'
import { NoteEditor } from '../NoteEditor'

interface Shown {
  note: EditorNote
  readOnly: boolean
  autoFocus: boolean
}

interface Harness {
  updates: Array<{ id: string; patch: NotePatch }>
  open(note: EditorNote, options?: { readOnly?: boolean; autoFocus?: boolean }): void
  changeFromOutside(patch: NotePatch): void
  setReadOnly(readOnly: boolean): void
  note(): EditorNote
}

declare global {
  interface Window {
    harness: Harness
  }
}

let show: (next: (shown: Shown | null) => Shown | null) => void = () => {}
let latest: Shown | null = null

function Page() {
  const [shown, setShown] = useState<Shown | null>(null)
  show = (next) => flushSync(() => setShown(next))
  latest = shown
  if (!shown) return null
  const notes = {
    update(id: string, patch: NotePatch) {
      window.harness.updates.push({ id, patch })
      show((current) => (current && current.note.id === id ? { ...current, note: { ...current.note, ...patch } } : current))
    },
  }
  return (
    <NoteEditor note={shown.note} notes={notes} tagSuggestions={[]} readOnly={shown.readOnly} autoFocus={shown.autoFocus} />
  )
}

window.harness = {
  updates: [],
  open(note, { readOnly = false, autoFocus = true } = {}) {
    window.harness.updates = []
    show(() => ({ note, readOnly, autoFocus }))
  },
  changeFromOutside(patch) {
    show((current) => current && { ...current, note: { ...current.note, ...patch } })
  },
  setReadOnly(readOnly) {
    show((current) => current && { ...current, readOnly })
  },
  note: () => latest!.note,
}

createRoot(document.getElementById('root')!).render(<Page />)
