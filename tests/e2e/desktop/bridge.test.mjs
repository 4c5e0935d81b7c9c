// Hand-made messages on a page's bridge in the real program: a lone UTF-16 surrogate in one note
// does not fail the batch it came in, one listen of several events registers each, and a message
// nested far too deep is refused with a clear error, the program running on.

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

  test('one listen of several events answers an id each; every event reaches its page until its own id ends', async () => {
    const answer = await program.automation.eval('sync', `
      const ipc = window.__WISPLET_IPC__
      const seen = []
      const deliver = ipc.deliver
      ipc.deliver = (event, payload) => {
        if (event.startsWith('e2e-')) seen.push([event, payload])
        else deliver(event, payload)
      }
      try {
        const ids = await ipc.invoke('plugin:event|listen', { events: ['e2e-a', 'e2e-b'] })
        const refused = await ipc.invoke('plugin:event|listen', { events: ['e2e-c', 3] }).then(() => 'answered', (e) => e)
        await ipc.invoke('plugin:event|emit', { event: 'e2e-b', payload: 1 })
        await ipc.invoke('plugin:event|emit', { event: 'e2e-a', payload: 2 })
        await ipc.invoke('plugin:event|emit', { event: 'e2e-c', payload: 3 })
        await ipc.invoke('plugin:event|unlisten', { event: 'e2e-a', eventId: ids[0] })
        await ipc.invoke('plugin:event|emit', { event: 'e2e-a', payload: 4 })
        await ipc.invoke('plugin:event|emit', { event: 'e2e-b', payload: 5 })
        // Events reach the page in the order they were sent: once the last is in, any before it are.
        await new Promise((resolve) => {
          const check = () => (seen.some(([event, payload]) => payload === 5) ? resolve() : setTimeout(check, 10))
          check()
        })
        await ipc.invoke('plugin:event|unlisten', { event: 'e2e-b', eventId: ids[1] })
        return { ids, refused, seen }
      } finally {
        ipc.deliver = deliver
      }`)
    assert.equal(answer.ids.length, 2)
    assert.ok(answer.ids.every(Number.isInteger) && answer.ids[0] !== answer.ids[1], JSON.stringify(answer.ids))
    assert.match(answer.refused, /invalid args `events`/)
    assert.deepEqual(answer.seen, [['e2e-b', 1], ['e2e-a', 2], ['e2e-b', 5]])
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
