// A web process runs the editor toolkit's code for the first time when its first editor opens:
// the engine parses that code and makes its bytecode then, and keeps it for every page of the
// process. A page that shows nothing (the sync window) makes one editor nobody sees, once, so the
// first panel a user opens does not pay for it.
import { flushSync } from 'react-dom'
import { createRoot } from 'react-dom/client'

import { loadRichEditor } from './editor-loader'
import { NoteEditor } from './NoteEditor'

const SAMPLE = {
  id: 'warm-up',
  body: '첫 줄\n둘째 줄',
  html: '<p>첫 줄</p><p><strong>둘째</strong> 줄</p><ul><li><p>항목</p></li></ul>',
  tags: ['warm-up'],
}
const NO_UPDATES = { update: () => {} }

/** Makes an editor in a hidden corner of `doc`, lets it settle for a frame, and takes it away again. */
export async function warmUpEditor(doc: Document = document): Promise<void> {
  await loadRichEditor()
  const host = doc.createElement('div')
  host.setAttribute('aria-hidden', 'true')
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:360px;height:480px;visibility:hidden'
  doc.body.append(host)
  const root = createRoot(host)
  try {
    flushSync(() =>
      root.render(<NoteEditor note={SAMPLE} notes={NO_UPDATES} tagSuggestions={[]} autoFocus={false} />),
    )
    await new Promise((resolve) => setTimeout(resolve, 0))
  } finally {
    root.unmount()
    host.remove()
  }
}
