// Hand-made messages on a page's bridge in the real program: a lone UTF-16 surrogate in one note
// does not fail the batch it came in, and a message nested far too deep is refused with a clear
// error, the program running on.

import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import { invoke, makeHome, removeHome, start, stop, waitFor } from './lib/program.mjs'

describe('the page bridge under odd messages', () => {
  let home
  let program

  before(async () => {
    home = makeHome()
    program = await start(home)
  })
  after(async () => {
    await stop(program)
    removeHome(home)
  })

  test('a batch with a lone surrogate is saved whole, the surrogate read as U+FFFD', async () => {
    const now = Date.now()
    // Hidden notes: no bars to build, only the file to write.
    const notes = [
      { id: 'lone-high', body: 'before\ud800after', hidden: true, updatedAt: now },
      { id: 'lone-low', body: '\udc00', hidden: true, updatedAt: now },
      { id: 'plain', body: 'ok \ud83d\ude00', hidden: true, updatedAt: now },
    ]
    const saved = await invoke(program.automation, 'sync', 'save_notes', { notes })
    assert.ok(saved.ok, saved.error)
    const file = path.join(home.appData, 'notes.json')
    const stored = await waitFor('the batch in notes.json', () => {
      const all = JSON.parse(fs.readFileSync(file, 'utf8'))
      const byId = Object.fromEntries(all.map((n) => [n.id, n]))
      return ['lone-high', 'lone-low', 'plain'].every((id) => byId[id]) ? byId : null
    })
    assert.equal(stored['lone-high'].body, 'before\ufffdafter')
    assert.equal(stored['lone-low'].body, '\ufffd')
    assert.equal(stored.plain.body, 'ok \ud83d\ude00')
  })

  test('a message nested 100,000 deep is refused before it is read, and the program runs on', async () => {
    const answer = await program.automation.eval('sync', `
      const deep = '['.repeat(100000) + ']'.repeat(100000)
      const text = '{"cmd":"load_notes","ignored":' + deep + ',"args":{}}'
      return JSON.parse(await window.webkit.messageHandlers.wisplet.postMessage(text))`)
    assert.deepEqual(answer, { ok: false, error: 'the call is nested deeper than 512 levels' })
    const notes = await invoke(program.automation, 'sync', 'load_notes', {})
    assert.ok(notes.ok, notes.error)
    assert.ok(Array.isArray(notes.value))
  })
})
