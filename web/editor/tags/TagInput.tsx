import type { ChangeEvent, KeyboardEvent } from 'react'
import { useEffect, useRef, useState } from 'react'

import { commitTag, typedTagEnd } from './tag-rules'

export interface TagInputProps {
  tags: readonly string[]
  onChange: (tags: string[]) => void
  suggestions: readonly string[]
  /**
   * Registers the text still in the field with the notes model, whose every save commits it first
   * (a collapse, a quit, a restart); returns the function that removes it.
   */
  registerDraft?: (commit: () => void) => () => void
}

const SUGGESTIONS_ID = 'tag-suggestions'

interface Latest {
  text: string
  tags: readonly string[]
  onChange: (tags: string[]) => void
}

/** Commits `value` over the newest list; until the next render that list is the one just sent. */
function commitOver(latest: Latest, value: string): void {
  const current = latest.tags
  const next = commitTag(current, value)
  if (next !== current) {
    latest.tags = next
    latest.onChange([...next])
  }
  latest.text = ''
}

/** The note's tags as removable chips, followed by a field that adds tags. */
export function TagInput({ tags, onChange, suggestions, registerDraft }: TagInputProps) {
  const [text, setTextState] = useState('')
  // Read by the draft, which runs outside rendering: at a save, and when the field goes away.
  const latest = useRef<Latest>({ text, tags, onChange })
  latest.current.tags = tags
  latest.current.onChange = onChange
  const setText = (value: string) => {
    latest.current.text = value
    setTextState(value)
  }

  const commit = (value: string) => {
    commitOver(latest.current, value)
    setTextState('')
  }

  useEffect(() => {
    const remove = registerDraft?.(() => {
      if (latest.current.text === '') return
      commitOver(latest.current, latest.current.text)
      setTextState('')
    })
    return () => {
      remove?.()
      // A panel that collapses or closes takes the field with it; what was typed there stays.
      if (latest.current.text !== '') commitOver(latest.current, latest.current.text)
    }
  }, [registerDraft])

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
