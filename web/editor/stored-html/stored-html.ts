import type { Node as ProseMirrorNode, Schema } from '@tiptap/pm/model'
import { DOMParser as DocumentParser, DOMSerializer } from '@tiptap/pm/model'

/**
 * Reads a note's stored HTML into a document of `schema`. The schema's parse rules decide what each
 * element means; everything else (unknown elements, script and style content, stray whitespace)
 * is dropped by the parser, so foreign HTML never fails to open.
 *
 * The fragment is parsed as it is: no whitespace-only text is stripped beforehand, because inside a
 * code block a line feed on its own is content.
 */
export function readStoredHtml(schema: Schema, html: string): ProseMirrorNode {
  const body = new window.DOMParser().parseFromString(`<body>${html}</body>`, 'text/html').body
  return DocumentParser.fromSchema(schema).parse(body)
}

// One detached document serves every serialisation; its elements never enter the page.
let scratchDocument: Document | null = null

/**
 * Writes a document as its stored HTML: the top-level blocks one after another, in the browser's
 * inner-HTML serialisation (inline styles therefore in the CSS object model's form).
 */
export function writeStoredHtml(doc: ProseMirrorNode): string {
  scratchDocument ??= document.implementation.createHTMLDocument('')
  const serializer = DOMSerializer.fromSchema(doc.type.schema)
  const fragment = serializer.serializeFragment(doc.content, { document: scratchDocument })
  const container = scratchDocument.createElement('div')
  container.appendChild(fragment)
  return container.innerHTML
}
