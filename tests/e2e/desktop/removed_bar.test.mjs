// A bar that goes away while its note is being typed in: its page stores what it holds before the
// bar is destroyed, and the newer change decides where the note ends up.

import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { test } from 'node:test'

import { openEditor, readNotes } from './lib/editing.mjs'
import { invoke, makeHome, removeHome, start, stop, waitFor } from './lib/program.mjs'

/** xdotool typing `text` without a pause; resolves when the last key has been sent. */
function typeWithoutPause(text) {
  const typing = spawn('xdotool', ['type', '--delay', '15', text], { stdio: 'ignore' })
  return new Promise((resolve, reject) => {
    typing.on('error', reject)
    typing.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ended with ${code}`))))
  })
}

const pageText = (program, id) => program.automation.eval(`note-${id}`,
  "return document.querySelector('.panel .ProseMirror')?.textContent ?? null")

test('typing on while the note is trashed elsewhere loses nothing, and the newer edit keeps the note', { timeout: 180000 }, async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    const id = await openEditor(program)
    const created = readNotes(home).find((note) => note.id === id)
    const text = 'Typed without a pause while another device trashes this note, and not one key of it is lost. '.repeat(2)
    const typed = typeWithoutPause(text)
    await waitFor('the first words in the page', async () => ((await pageText(program, id)) ?? '').length >= 30, { every: 5 })
    // The other device trashed the note before this typing began; its change arrives only now.
    const trash = { ...created, deleted: true, updatedAt: created.updatedAt + 1 }
    const pulled = await invoke(program.automation, 'sync', 'save_notes', { notes: [trash] })
    assert.ok(pulled.ok, JSON.stringify(pulled))
    await typed
    await waitFor('the whole text in the page', async () => (await pageText(program, id)) === text.trimEnd() || (await pageText(program, id)) === text, { every: 20 })
    await waitFor('the typed text on disk', () => readNotes(home).find((note) => note.id === id)?.body?.includes(text.trim()), { every: 20 })
    const stored = readNotes(home).find((note) => note.id === id)
    assert.equal(stored.deleted, false, 'the local edit is newer than the trash, so the note stays')
    assert.ok(stored.updatedAt > trash.updatedAt)
    const windows = await program.automation.windows()
    assert.ok(windows.some((w) => w.label === `note-${id}` && w.visible), 'its bar is still on the screen')
  } finally {
    await stop(program)
    removeHome(home)
  }
})
