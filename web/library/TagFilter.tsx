export interface TagFilterProps {
  tags: ReadonlyArray<readonly [string, number]>
  active: readonly string[]
  onToggle: (tag: string) => void
}

/** One chip per tag with its count; an active tag's chip is pressed. */
export function TagFilter({ tags, active, onToggle }: TagFilterProps) {
  if (tags.length === 0) return null
  return (
    <div className="tag-filter">
      {tags.map(([tag, count]) => {
        const on = active.includes(tag)
        return (
          <button key={tag} type="button" className={on ? 'chip on' : 'chip'} aria-pressed={on} onClick={() => onToggle(tag)}>
            #{tag} <span className="count">{count}</span>
          </button>
        )
      })}
    </div>
  )
}
