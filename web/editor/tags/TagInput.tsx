import type { ChangeEvent, KeyboardEvent } from 'react'
import { useState } from 'react'

import { commitTag, typedTagEnd } from './tag-rules'

export interface TagInputProps {
  tags: readonly string[]
  onChange: (tags: string[]) => void
  suggestions: readonly string[]
}

const SUGGESTIONS_ID = 'tag-suggestions'

/** The note's tags as removable chips, followed by a field that adds tags. */
export function TagInput({ tags, onChange, suggestions }: TagInputProps) {
  const [text, setText] = useState('')

  const commit = (value: string) => {
    const next = commitTag(tags, value)
    if (next !== tags) onChange([...next])
    setText('')
  }

  const onTextChange = (event: ChangeEvent<HTMLInputElement>) => {
    const value = event.target.value
    const ended = typedTagEnd(value)
    if (ended === null) setText(value)
    else commit(ended)
  }

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // While an input method composes a syllable, Enter and Backspace belong to the composition.
    if (event.nativeEvent.isComposing || event.keyCode === 229) return
    if (event.key === 'Enter') {
      event.preventDefault()
      event.stopPropagation()
      commit(text)
    } else if (event.key === 'Backspace' && text === '' && tags.length > 0) {
      onChange(tags.slice(0, -1))
    }
  }

  const offered = suggestions.filter((suggestion) => !tags.includes(suggestion))

  return (
    <div className="tag-input">
      {tags.map((tag, index) => (
        <span key={`${index}:${tag}`} className="chip on">
          {`#${tag}`}
          <button
            type="button"
            className="x"
            aria-label={`${tag} 태그 삭제`}
            onClick={() => onChange(tags.filter((_, other) => other !== index))}
          >
            ×
          </button>
        </span>
      ))}
      <input
        value={text}
        list={SUGGESTIONS_ID}
        placeholder={tags.length === 0 ? '태그 추가…' : ''}
        onChange={onTextChange}
        onKeyDown={onKeyDown}
        onBlur={() => {
          if (text !== '') commit(text)
        }}
      />
      <datalist id={SUGGESTIONS_ID}>
        {offered.map((suggestion) => (
          <option key={suggestion} value={suggestion} />
        ))}
      </datalist>
    </div>
  )
}
