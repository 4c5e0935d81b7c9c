import { noteTags, noteTime, relativeTime, taskProgress, type Note } from '../core'
import { isTrashed } from './library-derived'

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
      <span className="time">{relativeTime(noteTime(note.updatedAt))}</span>
    </div>
  )
}
