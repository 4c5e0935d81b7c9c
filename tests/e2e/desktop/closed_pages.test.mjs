// What destroyed bars leave behind. In the web process, their pages' documents are kept by script
// objects until the script engine's next full collection, which the engine may put off for as long
// as another page keeps it busy (the library's, say); the program asks the web process for one a
// little after bars have gone, and not while bars are only being made. In the program, the popup
// menus a bar's page built and had no time to release go with the bar.

import assert from 'node:assert/strict'
import { test } from 'node:test'

import { readNotes } from './lib/editing.mjs'
import { invoke, makeHome, removeHome, start, stop, waitFor, waitForPage, writeNotesFile } from './lib/program.mjs'

/** The program on an empty notes file: no welcome bar, only the bars a test makes. */
async function startWithoutNotes() {
  const home = makeHome()
  writeNotesFile(home, [])
  return { home, program: await start(home) }
}

const trash = (home, ids) => ({
  notes: readNotes(home).filter((note) => ids.includes(note.id)).map((note) => ({ ...note, deleted: true, updatedAt: note.updatedAt + 1 })),
})

test('destroyed bars get one collection of the web process after them, made bars none', { timeout: 120000 }, async () => {
  const { home, program } = await startWithoutNotes()
  try {
    const auto = program.automation
    const call = async (command, args) => {
      const answer = await invoke(auto, 'sync', command, args)
      assert.ok(answer.ok, `${command}: ${JSON.stringify(answer.error)}`)
      return answer.value
    }
    const ids = []
    for (let n = 0; n < 6; n++) ids.push(await call('new_note', { tags: [], open: false }))
    for (const id of ids) await waitForPage(auto, `note-${id}`)
    assert.deepEqual(await auto.request('collections'), { requested: 0, collected: 0, lastMs: 0 },
      'nothing has been destroyed yet')

    // All six go in one write; the request is answered by the web process itself.
    await call('save_notes', trash(home, ids))
    await waitFor('the bars to go', async () =>
      !(await auto.windows()).some((w) => ids.includes(w.label.slice('note-'.length))))
    const done = await waitFor('the collection', async () => {
      const counts = await auto.request('collections')
      return counts.collected >= 1 && counts
    }, { timeout: 30000, every: 100 })
    assert.ok(done.requested >= 1, JSON.stringify(done))
    assert.ok(done.lastMs >= 0, JSON.stringify(done))
  } finally {
    await stop(program)
    removeHome(home)
  }
})

test('a popup menu that a bar built goes with the bar, when the bar goes before its page released it', { timeout: 60000 }, async () => {
  const { home, program } = await startWithoutNotes()
  try {
    const auto = program.automation
    const made = await invoke(auto, 'sync', 'new_note', { tags: [], open: false })
    assert.ok(made.ok, JSON.stringify(made))
    const id = made.value
    await waitForPage(auto, `note-${id}`)
    const built = await invoke(auto, `note-${id}`, 'plugin:menu|new', { items: [{ kind: 'item', id: 'trash', text: '휴지통으로' }] })
    assert.ok(built.ok, JSON.stringify(built))

    // Trashed from that menu, as it were: the bar goes at once, its page's release never comes.
    await invoke(auto, 'sync', 'save_notes', trash(home, [id]))
    await waitFor('the bar to go', async () => !(await auto.windows()).some((w) => w.label === `note-${id}`))

    // Were the menu still kept, it would pop up here and the call would wait for a choice.
    const shown = invoke(auto, 'sync', 'plugin:menu|popup', { rid: built.value })
    const answer = await Promise.race([shown, new Promise((resolve) => setTimeout(() => resolve('still kept: it popped up'), 10000))])
    assert.equal(answer.ok, false, JSON.stringify(answer))
    assert.match(String(answer.error), /not found/)
  } finally {
    await stop(program)
    removeHome(home)
  }
})

test('a bar built on the view a destroyed bar left shows its own note, and nothing of the page before', { timeout: 120000 }, async () => {
  const home = makeHome()
  const now = Date.now()
  const record = (id, body, deleted) => ({ id, body, tags: [], pinned: false, deleted, createdAt: now, updatedAt: now })
  writeNotesFile(home, [record('before', 'text of the bar before', false), record('after', 'text of the bar after', true)])
  const program = await start(home)
  try {
    const auto = program.automation
    const save = async (notes) => {
      const answer = await invoke(auto, 'sync', 'save_notes', { notes })
      assert.ok(answer.ok, JSON.stringify(answer.error))
    }
    const pool = () => auto.request('view-pool')
    await waitForPage(auto, 'note-before')
    // The page before leaves a mark, and calls the bridge to its last moment: a call that came
    // through to the next bar would have it listen to an event of the page before.
    await auto.eval('note-before', `
      window.__pageBefore = true
      setInterval(() => window.__WISPLET_IPC__.invoke('plugin:event|listen', { event: 'before-only' }).catch(() => {}), 1)
      return true`)

    await save([{ ...readNotes(home).find((n) => n.id === 'before'), deleted: true, updatedAt: now + 1 }])
    await waitFor('its view emptied and kept', async () => (await pool()).ready === 1, { every: 20 })
    assert.ok(!(await auto.windows()).some((w) => w.label === 'note-before'), 'a kept view is no window')
    await assert.rejects(auto.eval('note-before', 'return true'), /not found|no window/)

    await save([{ ...readNotes(home).find((n) => n.id === 'after'), deleted: false, updatedAt: now + 1 }])
    await waitForPage(auto, 'note-after')
    assert.deepEqual(await pool(), { kept: 0, ready: 0, reused: 1 }, 'the bar was built on the kept view')
    await waitFor('its note on the page', () => auto.eval('note-after', "return document.body.innerText.includes('text of the bar after')"))
    // Nor its history: a kept view's back list would grow by the old page and the blank one
    // with every bar built on it, items the engine holds in both processes.
    assert.deepEqual(await auto.eval('note-after', `return {
      label: window.__WISPLET_IPC__.label,
      before: window.__pageBefore === true || document.body.innerText.includes('text of the bar before'),
      history: history.length,
    }`), { label: 'note-after', before: false, history: 1 })

    // Events reach the page in the order sent: once the probe is in, the other would have been.
    await auto.eval('note-after', `
      window.__got = []
      const deliver = window.__WISPLET_IPC__.deliver
      window.__WISPLET_IPC__.deliver = (event, payload) => { window.__got.push(event); return deliver(event, payload) }
      await window.__WISPLET_IPC__.invoke('plugin:event|listen', { event: 'probe' })
      return true`)
    for (const event of ['before-only', 'probe']) {
      const sent = await invoke(auto, 'sync', 'plugin:event|emit', { event, payload: null })
      assert.ok(sent.ok, JSON.stringify(sent.error))
    }
    await waitFor('the probe', () => auto.eval('note-after', "return window.__got.includes('probe')"))
    assert.deepEqual(await auto.eval('note-after', 'return window.__got'), ['probe'])
  } finally {
    await stop(program)
    removeHome(home)
  }
})
