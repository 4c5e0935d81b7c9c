/**
 * The tag list after committing `text` from the tag field: the text trimmed and without one
 * leading "#", appended when it is not empty and not already a tag (tags are case-sensitive).
 * Returns `tags` itself when nothing is added.
 */
export function commitTag(tags: readonly string[], text: string): readonly string[] {
  let tag = text.trim()
  if (tag.startsWith('#')) tag = tag.slice(1)
  if (tag === '' || tags.includes(tag)) return tags
  return [...tags, tag]
}

/**
 * A comma or a white-space character typed at the end of the field ends the tag: returns the text
 * to commit (without that character), or null when the field simply keeps the text.
 */
export function typedTagEnd(text: string): string | null {
  return /[,\s]$/u.test(text) ? text.slice(0, -1) : null
}
