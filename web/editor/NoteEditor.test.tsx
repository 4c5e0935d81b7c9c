import { act, cleanup, fireEvent, render, waitFor } from '@testing-library/react'
import { afterEach, expect, test, vi } from 'vitest'

import { note } from '../core/testing/note-builder'
import type { EditorNote } from './editor-note'
import { NoteEditor } from './NoteEditor'

afterEach(cleanup)

const surfaceOf = (root: HTMLElement) =>
  root.querySelector('.ProseMirror') as (HTMLElement & { editor: import('@tiptap/core').Editor }) | null

test('loads the editor on first use, keeps one instance per note and routes changes to the model', async () => {
  const notes = { update: vi.fn() }
  const show = (note: EditorNote, readOnly = false) => (
    <NoteEditor note={note} notes={notes} tagSuggestions={[]} readOnly={readOnly} autoFocus={false} />
  )
  const view = render(show(note('a', { html: '<p>first</p>', tags: ['t'] })))

  // Until the editor's script has arrived, an empty editor block holds its place.
  expect(view.container.querySelector('.editor > .rich')!.childElementCount).toBe(0)
  expect(surfaceOf(view.container)).toBeNull()
  await waitFor(() => expect(surfaceOf(view.container)).not.toBeNull())
  expect(view.container.querySelector('.editor > .tag-input')).not.toBeNull()

  const first = surfaceOf(view.container)!.editor
  act(() => {
    first.chain().setTextSelection(6).insertContent('!').run()
  })
  expect(notes.update).toHaveBeenLastCalledWith('a', { html: '<p>first!</p>', body: 'first!' })

  view.rerender(show(note('a', { html: '<p>first!</p>', tags: ['t'] })))
  expect(surfaceOf(view.container)!.editor).toBe(first)

  view.rerender(show(note('b', { html: '<p>second</p>' })))
  await waitFor(() => expect(surfaceOf(view.container)!.editor).not.toBe(first))
  const second = surfaceOf(view.container)!.editor
  expect(second.getHTML()).toBe('<p>second</p>')
  expect(second.can().undo()).toBe(false)

  const field = view.container.querySelector<HTMLInputElement>('.tag-input input')!
  fireEvent.change(field, { target: { value: 'new,' } })
  expect(notes.update).toHaveBeenLastCalledWith('b', { tags: ['new'] })

  view.rerender(show(note('b', { html: '<p>second</p>' }), true))
  expect(view.container.querySelector('.tag-input')).toBeNull()
})
