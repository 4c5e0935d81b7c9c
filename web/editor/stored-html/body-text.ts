import type { Node as ProseMirrorNode } from '@tiptap/pm/model'

/**
 * The plain text of a document as notes store it in `body`: the text of every text node, a line
 * feed before every block except the very first top-level one and for every hard break, and then
 * each run of line feeds collapsed to one. The body thus never holds an empty line, and a document
 * that starts with a list starts with a line feed (its first item is a nested block).
 */
export function documentBody(doc: ProseMirrorNode): string {
  const parts: string[] = []
  let first = true
  doc.descendants((node) => {
    if (node.isBlock) {
      if (!first) parts.push('\n')
      first = false
    } else if (node.isText) {
      parts.push(node.text!)
    } else if (node.type.name === 'hardBreak') {
      parts.push('\n')
    }
    return true
  })
  return parts.join('').replace(/\n{2,}/g, '\n')
}
