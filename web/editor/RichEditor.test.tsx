import { act, cleanup, fireEvent, render } from '@testing-library/react'
import { afterEach, describe, expect, test, vi } from 'vitest'

import { note } from '../core/testing/note-builder'
import type { EditorNote } from './editor-note'
import RichEditor from './RichEditor'

afterEach(cleanup)

interface Hosted {
  note: EditorNote
  readOnly?: boolean
  autoFocus?: boolean
}

/** Renders the editor and returns its editing surface, the reported changes and a re-render. */
function host({ note, readOnly = false, autoFocus = false }: Hosted) {
  const onChange = vi.fn<(html: string, body: string) => void>()
  const view = render(<RichEditor note={note} readOnly={readOnly} autoFocus={autoFocus} onChange={onChange} />)
  const surface = () => view.container.querySelector<HTMLElement>('.rich-body .ProseMirror')!
  const editorOf = () => (surface() as HTMLElement & { editor: import('@tiptap/core').Editor }).editor
  const rerender = (next: Hosted) =>
    view.rerender(
      <RichEditor note={next.note} readOnly={next.readOnly ?? false} autoFocus={false} onChange={onChange} />,
    )
  return { view, surface, editor: editorOf, onChange, rerender }
}

describe('change reporting', () => {
  test('opening a note without html and placing the cursor reports nothing', async () => {
    const { editor, onChange } = host({ note: note('n', { body: 'a<b\nc' }), autoFocus: true })
    await act(async () => {
      editor().commands.focus('start')
      editor().commands.setTextSelection(2)
    })
    expect(onChange).not.toHaveBeenCalled()
    expect(editor().getHTML()).toBe('<p>a&lt;b</p><p>c</p>')
  })

  test('the first differing serialisation is reported with the body, and every change after it', () => {
    const { editor, onChange } = host({ note: note('n', { body: 'a' }) })
    act(() => {
      editor().chain().setTextSelection(2).insertContent('b').run()
    })
    expect(onChange).toHaveBeenLastCalledWith('<p>ab</p>', 'ab')
    act(() => {
      editor().commands.undo()
    })
    expect(onChange).toHaveBeenCalledTimes(2)
    expect(onChange).toHaveBeenLastCalledWith('<p>a</p>', 'a')
  })

  test('a change that serialises like the opened document is not reported', () => {
    // Foreign HTML opens in the editor's own form; setting that form again is no edit.
    const { editor, onChange } = host({ note: note('n', { html: '<div>x</div>' }) })
    act(() => {
      editor().commands.setContent('<p>x</p>')
    })
    expect(onChange).not.toHaveBeenCalled()
  })

  test('deleting all text stores one empty paragraph and an empty body', () => {
    const { editor, onChange } = host({ note: note('n', { html: '<h2>t</h2><ul><li><p>x</p></li></ul>' }) })
    act(() => {
      editor().chain().selectAll().deleteSelection().run()
    })
    expect(onChange).toHaveBeenLastCalledWith('<p></p>', '')
  })

  test('an outside change replaces the content while unfocused, without a report or an undo step', () => {
    const { editor, onChange, rerender } = host({ note: note('n', { html: '<p>old</p>' }) })
    act(() => rerender({ note: note('n', { html: '<p>from elsewhere</p>' }) }))
    expect(editor().getHTML()).toBe('<p>from elsewhere</p>')
    expect(editor().can().undo()).toBe(false)
    expect(onChange).not.toHaveBeenCalled()
  })

  test('an outside change is not applied while the editor has the focus', () => {
    const { editor, onChange, rerender } = host({ note: note('n', { html: '<p>mine</p>' }) })
    act(() => void fireEvent.focus(editor().view.dom))
    expect(editor().isFocused).toBe(true)
    act(() => rerender({ note: note('n', { html: '<p>theirs</p>' }) }))
    expect(editor().getHTML()).toBe('<p>mine</p>')
    act(() => void fireEvent.blur(editor().view.dom))
    act(() => rerender({ note: note('n', { html: '<p>theirs, later</p>' }) }))
    expect(editor().getHTML()).toBe('<p>theirs, later</p>')
    expect(onChange).not.toHaveBeenCalled()
  })

  test('switching to read-only reports nothing and hides the toolbar', () => {
    const { editor, onChange, rerender, view } = host({ note: note('n', { html: '<p>x</p>' }) })
    expect(view.container.querySelector('.toolbar-rich')).not.toBeNull()
    act(() => rerender({ note: note('n', { html: '<p>x</p>' }), readOnly: true }))
    expect(editor().isEditable).toBe(false)
    expect(view.container.querySelector('.toolbar-rich')).toBeNull()
    act(() => rerender({ note: note('n', { html: '<p>x</p>' }), readOnly: false }))
    expect(editor().isEditable).toBe(true)
    expect(onChange).not.toHaveBeenCalled()
  })
})

describe('toolbar', () => {
  const button = (root: HTMLElement, title: string) => root.querySelector<HTMLButtonElement>(`button[title="${title}"]`)!

  test('buttons act on mouse-down, keep the selection and show the active state', () => {
    const { view, editor, onChange } = host({ note: note('n', { html: '<p>word</p>' }) })
    act(() => {
      editor().commands.setTextSelection({ from: 1, to: 5 })
    })
    const bold = button(view.container, '굵게 (Ctrl+B)')
    expect(bold.className).toBe('tb b')
    let notPrevented = true
    act(() => {
      notPrevented = fireEvent.mouseDown(bold)
    })
    expect(notPrevented).toBe(false)
    expect(onChange).toHaveBeenLastCalledWith('<p><strong>word</strong></p>', 'word')
    expect(bold.className).toBe('tb b on')
    for (const [title, html] of [
      ['기울임 (Ctrl+I)', '<p><strong><em>word</em></strong></p>'],
      ['밑줄 (Ctrl+U)', '<p><strong><em><u>word</u></em></strong></p>'],
      ['취소선', '<p><strong><em><s><u>word</u></s></em></strong></p>'],
      ['제목', '<h2><strong><em><s><u>word</u></s></em></strong></h2>'],
    ]) {
      act(() => {
        fireEvent.mouseDown(button(view.container, title))
      })
      expect(onChange).toHaveBeenLastCalledWith(html, 'word')
      expect(button(view.container, title).classList.contains('on')).toBe(true)
    }
    act(() => {
      fireEvent.mouseDown(button(view.container, '제목'))
    })
    expect(onChange.mock.lastCall![0]).toMatch(/^<p>/)
    act(() => {
      fireEvent.mouseDown(button(view.container, '체크리스트'))
    })
    expect(onChange.mock.lastCall![0]).toMatch(/^<ul data-type="taskList"><li data-checked="false" data-type="taskItem">/)
    act(() => {
      fireEvent.mouseDown(button(view.container, '글머리 목록'))
    })
    expect(onChange.mock.lastCall![0]).toMatch(/^<ul><li><p>/)
    expect(button(view.container, '글머리 목록').classList.contains('on')).toBe(true)
  })

  test('the pen popover sets a colour, shows it, removes it and closes when the mouse leaves', () => {
    const { view, editor, onChange } = host({ note: note('n', { html: '<p>word</p>' }) })
    act(() => {
      editor().commands.setTextSelection({ from: 1, to: 5 })
    })
    const highlighter = () => button(view.container, '형광펜')
    const icon = () => highlighter().querySelector<HTMLElement>('.pen-icon')!
    expect(view.container.querySelector('.pens')).toBeNull()
    expect(icon().style.background).toMatch(/#fff176|rgb\(255, 241, 118\)/)

    act(() => void fireEvent.mouseDown(highlighter()))
    const pens = [...view.container.querySelectorAll<HTMLButtonElement>('.pens .pen')]
    expect(pens.map((pen) => pen.title)).toEqual(['노랑', '초록', '분홍', '파랑', '형광펜 지우기'])
    expect(pens[4].className).toBe('pen none')

    act(() => void fireEvent.mouseDown(pens[1]))
    expect(view.container.querySelector('.pens')).toBeNull()
    expect(onChange.mock.lastCall![0]).toMatch(/^<p><mark data-color="#b9f6ca" style="background-color: [^;]+; color: inherit;">word<\/mark><\/p>$/)
    expect(highlighter().classList.contains('on')).toBe(true)
    expect(icon().style.background).toMatch(/#b9f6ca|rgb\(185, 246, 202\)/)

    act(() => void fireEvent.mouseDown(highlighter()))
    act(() => void fireEvent.mouseLeave(view.container.querySelector('.pens')!))
    expect(view.container.querySelector('.pens')).toBeNull()

    act(() => void fireEvent.mouseDown(highlighter()))
    act(() => void fireEvent.mouseDown(view.container.querySelector('.pen.none')!))
    expect(onChange).toHaveBeenLastCalledWith('<p>word</p>', 'word')
    expect(highlighter().classList.contains('on')).toBe(false)
  })

  test('a highlight without a colour is a bare mark and does not light the highlighter', () => {
    const { view, editor, onChange } = host({ note: note('n', { html: '<p>word</p>' }) })
    act(() => {
      editor().chain().setTextSelection({ from: 1, to: 5 }).toggleHighlight().run()
    })
    expect(onChange).toHaveBeenLastCalledWith('<p><mark>word</mark></p>', 'word')
    expect(button(view.container, '형광펜').classList.contains('on')).toBe(false)
  })
})

describe('editing surface', () => {
  test('shows the placeholder on the empty block that holds the cursor, never when read-only', () => {
    const { surface, rerender } = host({ note: note('n', { html: '' }), autoFocus: true })
    const first = () => surface().firstElementChild as HTMLElement
    expect(first().dataset.placeholder).toBe('첫 줄이 제목이 됩니다')
    expect(first().classList.contains('is-empty')).toBe(true)
    expect(first().classList.contains('is-editor-empty')).toBe(true)
    act(() => rerender({ note: note('n', { html: '' }), readOnly: true }))
    expect(first().dataset.placeholder).toBeUndefined()
  })

  test('adds no block after a trailing list or rule', () => {
    const html = '<p>a</p><hr>'
    const { editor } = host({ note: note('n', { html }) })
    expect(editor().getHTML()).toBe(html)
  })
})
