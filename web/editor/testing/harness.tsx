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

/** A note as the tests write it: only the id is required. */
type TestNote = Partial<EditorNote> & { id: string }

interface Harness {
  updates: Array<{ id: string; patch: NotePatch }>
  open(note: TestNote, options?: { readOnly?: boolean; autoFocus?: boolean }): void
  changeFromOutside(patch: NotePatch): void
  setReadOnly(readOnly: boolean): void
  note(): EditorNote
  /** Timings in milliseconds for the editor benchmark, measured inside the page. */
  measure(html: string, rounds: number): Promise<Record<string, number[]>>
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
    show(() => ({ note: { body: '', tags: [], ...note }, readOnly, autoFocus }))
  },
  changeFromOutside(patch) {
    show((current) => current && { ...current, note: { ...current.note, ...patch } })
  },
  setReadOnly(readOnly) {
    show((current) => current && { ...current, readOnly })
  },
  note: () => latest!.note,
  measure: (html, rounds) => measure(html, rounds),
}

type EditorSurface = HTMLElement & { editor: import('@tiptap/core').Editor }

async function measure(html: string, rounds: number) {
  const [{ readStoredHtml, writeStoredHtml }, { documentBody }, { noteSchema }] = await Promise.all([
    import('../stored-html/stored-html'),
    import('../stored-html/body-text'),
    import('../schema/document-model'),
  ])
  // The first open loads the editor's script; wait for it so that every round measures work only.
  window.harness.open({ id: 'bench-warm-up', html: '' })
  while (!document.querySelector('.ProseMirror')) await new Promise((resolve) => setTimeout(resolve, 10))
  const times: Record<string, number[]> = { parse: [], open: [], keystroke: [], serialise: [], body: [], serialiseAndBody: [] }
  const time = (name: string, work: () => void) => {
    const start = performance.now()
    work()
    times[name].push(performance.now() - start)
  }
  for (let round = 0; round < rounds; round++) {
    time('parse', () => readStoredHtml(noteSchema(), html))
    // Parse, build the editor and lay out its first frame.
    time('open', () => {
      window.harness.open({ id: `bench-${round}`, html }, { autoFocus: true })
      void document.querySelector('.ProseMirror')!.getBoundingClientRect().height
    })
    const editor = document.querySelector<EditorSurface>('.ProseMirror')!.editor
    // One typed character, including the editor's own report of the change.
    time('keystroke', () => {
      editor.view.dispatch(editor.state.tr.insertText('x'))
    })
    time('serialise', () => writeStoredHtml(editor.state.doc))
    time('body', () => documentBody(editor.state.doc))
    time('serialiseAndBody', () => {
      writeStoredHtml(editor.state.doc)
      documentBody(editor.state.doc)
    })
  }
  return times
}

createRoot(document.getElementById('root')!).render(<Page />)
