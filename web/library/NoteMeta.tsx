import { useEffect, useReducer, useRef } from 'react'

import { noteTags, noteTime, relativeTime, taskProgress, type Note } from '../core'
import { isTrashed } from './library-derived'
import { everyMinute } from './minute-clock'

/**
 * The time since `ms` in words, kept current while shown: each minute it is worked out again, and
 * only a time whose words change is drawn again (the row around it is not).
 */
function RelativeTime({ ms }: { ms: number }) {
  const text = relativeTime(ms)
  const shown = useRef(text)
  shown.current = text
  const [, redraw] = useReducer((count: number) => count + 1, 0)
  useEffect(
    () =>
      everyMinute(() => {
        if (relativeTime(ms) !== shown.current) redraw()
      }),
    [ms],
  )
  return <span className="time">{text}</span>
}

/** The meta line of a row or card: task count, tags, the hidden mark and the time of the last change. */
export function NoteMeta({ note }: { note: Note }) {
  const tasks = taskProgress(note)
  return (
    <div className="nl-meta">
      {tasks !== null && (
        <span className={tasks.done === tasks.total ? 'tasks done' : 'tasks'}>
          ☑ {tasks.done}/{tasks.total}
        </span>
      )}
      {noteTags(note).map((tag, index) => (
        <span key={`${index}:${tag}`} className="mini-tag">
          #{tag}
        </span>
      ))}
      {note.hidden === true && !isTrashed(note) && <span className="hidden-mark">숨김</span>}
      <RelativeTime ms={noteTime(note.updatedAt)} />
    </div>
  )
}
