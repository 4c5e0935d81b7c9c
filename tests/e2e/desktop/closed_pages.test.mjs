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
