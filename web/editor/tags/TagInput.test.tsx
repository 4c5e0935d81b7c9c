import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { useState } from 'react'
import { afterEach, describe, expect, test, vi } from 'vitest'

import { commitTag } from './tag-rules'
import { TagInput } from './TagInput'

afterEach(cleanup)

describe('committing a tag', () => {
  test.each([
    ['appends a trimmed tag', ['a'], '  b ', ['a', 'b']],
    ['removes one leading number sign', [], '#a', ['a']],
    ['only one number sign', [], '##a', ['#a']],
    ['ignores a duplicate', ['a'], '#a', ['a']],
    ['tags are case-sensitive', ['a'], 'A', ['a', 'A']],
    ['ignores an empty text', ['a'], '  # ', ['a']],
  ])('%s', (_, tags, text, expected) => {
    expect(commitTag(tags, text)).toEqual(expected)
  })
})

/** A tag field over real state, with every reported list recorded. */
function TaggedNote({ initial, onChange }: { initial: string[]; onChange: (tags: string[]) => void }) {
  const [tags, setTags] = useState(initial)
  return (
    <TagInput
      tags={tags}
      suggestions={['work', 'home', 'idea']}
      onChange={(next) => {
        onChange(next)
        setTags(next)
      }}
    />
  )
}

function setup(initial: string[] = []) {
  const onChange = vi.fn<(tags: string[]) => void>()
  const view = render(<TaggedNote initial={initial} onChange={onChange} />)
  const field = view.container.querySelector('input')!
  const chips = () => [...view.container.querySelectorAll('.chip')].map((chip) => chip.firstChild!.textContent)
  return { view, field, chips, onChange }
}

describe('tag input', () => {
  test('a comma or a blank typed at the end commits the text before it', () => {
    const { field, chips } = setup()
    fireEvent.change(field, { target: { value: 'a' } })
    fireEvent.change(field, { target: { value: 'a,' } })
    expect(chips()).toEqual(['#a'])
    expect(field.value).toBe('')
    fireEvent.change(field, { target: { value: 'b' } })
    expect(field.value).toBe('b')
    fireEvent.change(field, { target: { value: 'b ' } })
    fireEvent.change(field, { target: { value: 'c\u3000' } })
    expect(chips()).toEqual(['#a', '#b', '#c'])
  })

  test('Enter commits "#a" once; the same tag is not added twice', () => {
    const { field, chips, onChange } = setup()
    for (let i = 0; i < 2; i++) {
      fireEvent.change(field, { target: { value: '#a' } })
      expect(fireEvent.keyDown(field, { key: 'Enter' })).toBe(false)
    }
    expect(chips()).toEqual(['#a'])
    expect(onChange).toHaveBeenCalledTimes(1)
    expect(field.value).toBe('')
  })

  test('keys during an input-method composition are ignored', () => {
    const { field, chips } = setup(['old'])
    fireEvent.change(field, { target: { value: '한' } })
    fireEvent.keyDown(field, { key: 'Enter', isComposing: true })
    fireEvent.keyDown(field, { key: 'Enter', keyCode: 229 })
    expect(chips()).toEqual(['#old'])
    expect(field.value).toBe('한')
    fireEvent.change(field, { target: { value: '' } })
    fireEvent.keyDown(field, { key: 'Backspace', isComposing: true })
    expect(chips()).toEqual(['#old'])
  })

  test('Backspace in an empty field removes the last tag, and only then', () => {
    const { field, chips } = setup(['a', 'b'])
    fireEvent.change(field, { target: { value: 'x' } })
    fireEvent.keyDown(field, { key: 'Backspace' })
    expect(chips()).toEqual(['#a', '#b'])
    fireEvent.change(field, { target: { value: '' } })
    fireEvent.keyDown(field, { key: 'Backspace' })
    fireEvent.keyDown(field, { key: 'Backspace' })
    fireEvent.keyDown(field, { key: 'Backspace' })
    expect(chips()).toEqual([])
  })

  test('leaving the field commits its text', () => {
    const { field, chips, onChange } = setup()
    fireEvent.blur(field)
    expect(onChange).not.toHaveBeenCalled()
    fireEvent.change(field, { target: { value: 'later' } })
    fireEvent.blur(field)
    expect(chips()).toEqual(['#later'])
  })

  test('chips remove their own tag; placeholder and suggestions follow the tags', () => {
    const { view, field, chips } = setup([])
    expect(field.placeholder).toBe('태그 추가…')
    fireEvent.change(field, { target: { value: 'work,' } })
    fireEvent.change(field, { target: { value: 'idea,' } })
    expect(field.placeholder).toBe('')
    expect(field.getAttribute('list')).toBe('tag-suggestions')
    const offered = [...view.container.querySelectorAll('#tag-suggestions option')].map((o) => o.getAttribute('value'))
    expect(offered).toEqual(['home'])
    fireEvent.click(screen.getByRole('button', { name: 'work 태그 삭제' }))
    expect(chips()).toEqual(['#idea'])
    expect(view.container.querySelector('.chip.on .x')!.textContent).toBe('×')
  })
})
