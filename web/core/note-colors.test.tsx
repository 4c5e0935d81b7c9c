import { afterEach, describe, expect, it, vi } from 'vitest'
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { ColorPicker } from './ColorPicker'
import { noteColor, noteColorVars, noteColors, setDefaultColor } from './note-colors'
import { note } from './testing/note-builder'

afterEach(() => {
  setDefaultColor('yellow')
  cleanup()
})

describe('noteColor', () => {
  it.each([
    ['its own colour', { color: 'blue' }, 'green', 'blue'],
    ['no colour: the default', {}, 'green', 'green'],
    ['"default": the default', { color: 'default' }, 'pink', 'pink'],
    ['empty colour: the default', { color: '' }, 'pink', 'pink'],
    ['an unknown colour: the first entry', { color: 'teal' }, 'pink', 'yellow'],
    ['an unknown default: the first entry', {}, 'teal', 'yellow'],
    ['no note at all: the default', undefined, 'navy', 'navy'],
  ])('%s', (_name, fields, defaultId, expected) => {
    setDefaultColor(defaultId)
    expect(noteColor(fields && note('n', fields)).id).toBe(expected)
  })

  it('keeps the table in menu order', () => {
    expect(noteColors.map((c) => c.id)).toEqual([
      'yellow', 'orange', 'pink', 'purple', 'blue', 'green', 'gray', 'navy',
    ])
  })
})

describe('noteColorVars', () => {
  it.each([
    ['yellow', { '--note-bar': '#fbe27a', '--note-text': '#3a2f00', '--note-tint': '#fff9d6' }],
    ['navy', { '--note-bar': '#262b36', '--note-text': '#f3f4f6' }],
  ])('%s', (color, expected) => {
    expect(noteColorVars(note('n', { color }))).toEqual(expected)
  })
})

describe('ColorPicker', () => {
  it('marks the resolved colour and gives the note the one clicked', () => {
    setDefaultColor('green')
    const model = { update: vi.fn() }
    render(<ColorPicker note={note('n1')} model={model} />)
    const group = screen.getByRole('radiogroup', { name: '메모 색상' })
    const swatches = screen.getAllByRole('radio')
    expect(group.className).toBe('color-picker')
    expect(swatches.map((s) => s.getAttribute('title'))).toEqual(noteColors.map((c) => c.name))
    const on = swatches.filter((s) => s.classList.contains('on'))
    expect(on.map((s) => s.title)).toEqual(['초록'])
    expect(on[0].getAttribute('aria-checked')).toBe('true')
    expect(swatches[0].style.background).toMatch(/#fbe27a|rgb\(251, 226, 122\)/)

    fireEvent.click(screen.getByTitle('남색'))
    expect(model.update).toHaveBeenCalledWith('n1', { color: 'navy' })
  })
})
