import { act, cleanup, fireEvent, render } from '@testing-library/react'
import { afterEach, describe, expect, test, vi } from 'vitest'

import { NotesModel } from '../core/NotesModel'
import { note } from '../core/testing/note-builder'
import type { EditorNote } from './editor-note'
import { NoteEditor } from './NoteEditor'
import { editorReady } from './testing/editor-ready'
import { TypeAhead } from './type-ahead'

afterEach(cleanup)

type Surface = HTMLElement & { editor: import('@tiptap/core').Editor }
const surfaceOf = (root: HTMLElement) => root.querySelector('.ProseMirror') as Surface | null

const typeOnBody = (key: string, extra: KeyboardEventInit = {}) =>
  document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...extra }))

test('loads the editor on first use, keeps one instance per note and routes changes to the model', async () => {
  const notes = { update: vi.fn() }
  const show = (note: EditorNote, readOnly = false) => (
    <NoteEditor note={note} notes={notes} tagSuggestions={[]} readOnly={readOnly} autoFocus={false} />
  )
  const view = render(show(note('a', { html: '<p>first</p>', tags: ['t'] })))

  // Until the editor's script has arrived, an empty editor block holds its place.
  expect(view.container.querySelector('.editor > .rich')!.childElementCount).toBe(0)
  expect(surfaceOf(view.container)).toBeNull()
  const first = await editorReady(view.container)
  expect(view.container.querySelector('.editor > .tag-input')).not.toBeNull()

  act(() => {
    first.chain().setTextSelection(6).insertContent('!').run()
  })
  expect(notes.update).toHaveBeenLastCalledWith('a', { html: '<p>first!</p>', body: 'first!' })

  view.rerender(show(note('a', { html: '<p>first!</p>', tags: ['t'] })))
  expect(surfaceOf(view.container)!.editor).toBe(first)

  view.rerender(show(note('b', { html: '<p>second</p>' })))
  const second = await editorReady(view.container)
  expect(second).not.toBe(first)
  expect(second.getHTML()).toBe('<p>second</p>')
  expect(second.can().undo()).toBe(false)

  const field = view.container.querySelector<HTMLInputElement>('.tag-input input')!
  fireEvent.change(field, { target: { value: 'new,' } })
  expect(notes.update).toHaveBeenLastCalledWith('b', { tags: ['new'] })

  view.rerender(show(note('b', { html: '<p>second</p>' }), true))
  expect(view.container.querySelector('.tag-input')).toBeNull()
})

describe('keys typed before the editor has the focus', () => {
  test('reach the editor in order once it is created; shortcuts and named keys are left alone', async () => {
    const notes = { update: vi.fn() }
    const view = render(<NoteEditor note={note('a', { html: '<p>x</p>' })} notes={notes} tagSuggestions={[]} />)
    const taken = ['h', 'i', 'Enter', '#', ' ', 'T', 'o', 'p', 'Backspace', 'Backspace', '😀'].map((key) => typeOnBody(key))
    const ignored = [typeOnBody('b', { ctrlKey: true }), typeOnBody('Escape'), typeOnBody('Tab')]
    // Taken keys lose their default action on the body; the others keep it.
    expect(taken.every((notPrevented) => !notPrevented)).toBe(true)
    expect(ignored).toEqual([true, true, true])

    const editor = await editorReady(view.container, { focused: true })
    // Typed at the end, as after the click: "# " made a heading, as typing it there would.
    expect(editor.getHTML()).toBe('<p>xhi</p><h1>T😀</h1>')
    expect(notes.update).toHaveBeenLastCalledWith('a', { html: '<p>xhi</p><h1>T😀</h1>', body: 'xhi\nT😀' })

    // Once handed over, keys on the body are the page's again.
    expect(typeOnBody('z')).toBe(true)
  })

  test('a host that started the type-ahead at its own moment hands it to the editor; a read-only one takes none', async () => {
    const notes = { update: vi.fn() }
    const early = new TypeAhead()
    early.start()
    typeOnBody('q')
    const view = render(<NoteEditor note={note('a', { html: '' })} notes={notes} tagSuggestions={[]} typeAhead={early} />)
    typeOnBody('w')
    expect((await editorReady(view.container, { focused: true })).getHTML()).toBe('<p>qw</p>')
    cleanup()

    const readOnly = render(<NoteEditor note={note('b', { html: '<p>r</p>' })} notes={notes} tagSuggestions={[]} readOnly />)
    expect(typeOnBody('k')).toBe(true)
    expect((await editorReady(readOnly.container)).getHTML()).toBe('<p>r</p>')
  })

  test('typed into a field of the page, keys stay there', () => {
    const keys = new TypeAhead()
    keys.start()
    const input = document.createElement('input')
    document.body.appendChild(input)
    try {
      expect(input.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true, cancelable: true }))).toBe(true)
      typeOnBody('b')
      expect(keys.take()).toEqual([{ kind: 'text', text: 'b' }])
    } finally {
      input.remove()
    }
  })
})

describe('text left in the tag field', () => {
  test.each([
    ['a save (collapse, quit, restart)', (model: NotesModel) => void model.flush()],
    ['the block going away', (_model: NotesModel, unmount: () => void) => unmount()],
  ])('is committed by %s', async (_name, end) => {
    vi.useFakeTimers()
    try {
      const model = new NotesModel()
      const stored = [note('a', { tags: ['old'] })]
      const saved: unknown[] = []
      // A model over a plain browser's storage: its saves are what the test reads.
      localStorage.setItem('wisplet.notes', JSON.stringify(stored))
      const stop = model.start()
      await vi.advanceTimersByTimeAsync(0)
      const view = render(<NoteEditor note={model.notes[0]} notes={model} tagSuggestions={[]} autoFocus={false} />)
      fireEvent.change(view.container.querySelector('.tag-input input')!, { target: { value: '  #wip' } })
      end(model, view.unmount)
      await vi.advanceTimersByTimeAsync(400)
      saved.push(...JSON.parse(localStorage.getItem('wisplet.notes')!))
      expect(saved).toMatchObject([{ id: 'a', tags: ['old', 'wip'] }])
      stop()
    } finally {
      vi.useRealTimers()
      localStorage.clear()
    }
  })
})

// A page loads the editor's code ahead of showing it (a note window at the first press on its
// bar). Each test gets the modules afresh, as a page does, so no earlier render has settled the
// load for the view beforehand.
describe('an editor whose code is already there', () => {
  async function freshModules() {
    vi.resetModules()
    const loader = await import('./editor-loader')
    await act(async () => {
      await loader.loadRichEditor()
    })
    return (await import('./NoteEditor')).NoteEditor
  }

  test('is shown with the block, not after the placeholder', async () => {
    const Fresh = await freshModules()
    const view = render(<Fresh note={note('a', { html: '<p>x</p>' })} notes={{ update: vi.fn() }} tagSuggestions={[]} autoFocus={false} />)
    expect(surfaceOf(view.container)).not.toBeNull()
    expect((await editorReady(view.container)).getHTML()).toBe('<p>x</p>')
  })

  test('comes a frame after the block where the host asks for that, with the tag line there from the start', async () => {
    const Fresh = await freshModules()
    const view = render(
      <Fresh note={note('a', { html: '<p>x</p>' })} notes={{ update: vi.fn() }} tagSuggestions={[]} autoFocus={false} editorAfterFirstFrame />,
    )
    expect(surfaceOf(view.container)).toBeNull()
    expect(view.container.querySelector('.editor > .rich')).not.toBeNull()
    expect(view.container.querySelector('.editor > .tag-input')).not.toBeNull()
    await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())))
    expect(surfaceOf(view.container)).not.toBeNull()
  })
})
