// The library window of the real program: it lists the notes of "notes.json", a search narrows
// the list as keys are typed, a new note gets its bar on the screen, the trash takes the bar away
// and restoring brings it back, "메모 띄우기" shows and expands a hidden note, and "PC 화면에서
// 숨기기" hides it again.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import { cardTitles, clickOn, openCard } from './lib/page-actions.mjs'
import { makeHome, removeHome, sleep, start, stop, waitFor, waitForPage, writeNotesFile } from './lib/program.mjs'

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' })

const now = Date.now()
const stored = (id, body, fields = {}) => ({
  id, body, tags: [], pinned: false, deleted: false, createdAt: now - 1000, updatedAt: now - 1000, ...fields,
})
const NOTES = [
  stored('n-groceries', 'Groceries\nmilk, eggs', { updatedAt: now - 3000 }),
  stored('n-meeting', 'Meeting notes\nagenda', { updatedAt: now - 2000, tags: ['work'] }),
  stored('n-memo', 'Memory lane', { updatedAt: now - 1000 }),
  stored('n-hidden', 'Hidden plan', { updatedAt: now - 4000, hidden: true }),
]

function readNotes(home) {
  return JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8'))
}

const barOf = async (auto, id) => (await auto.windows()).find((w) => w.label === `note-${id}`)
const barShown = async (auto, id) => (await barOf(auto, id))?.visible === true

describe('the library window in the real program', () => {
  let home
  let program
  let auto
  let px

  before(async () => {
    home = makeHome()
    writeNotesFile(home, NOTES)
    program = await start(home)
    auto = program.automation
    const primary = (await auto.monitors()).find((m) => m.primary)
    px = (logical) => Math.round(logical * primary.scale)
    await auto.tray('library')
    await waitForPage(auto, 'library')
    await waitFor('the cards', async () => (await cardTitles(auto, 'library')).length === 4)
  })
  after(async () => {
    if (program) await stop(program)
    if (home) removeHome(home)
  })

  test('lists the notes of notes.json outside the trash, newest first, with the window title', async () => {
    assert.deepEqual(await cardTitles(auto, 'library'), ['Memory lane', 'Meeting notes', 'Groceries', 'Hidden plan'])
    const window = (await auto.windows()).find((w) => w.label === 'library')
    assert.equal(window.title, 'Wisplet — 전체 노트')
    // The tags come with the whole list, which follows the first rows.
    const chipText = "return document.querySelector('.tag-filter .chip')?.textContent ?? null"
    await waitFor('the tags', async () => (await auto.eval('library', chipText)) !== null)
    assert.equal(await auto.eval('library', chipText), '#work 1')
  })

  test('a search narrows the list with every key typed', async () => {
    await auto.eval('library', "document.querySelector('input.search').focus(); return true")
    const library = (await auto.windows()).find((w) => w.label === 'library')
    // Keys go to the window with the input focus; make sure that is the library.
    xdotool('mousemove', library.x + Math.round(library.w / 2), library.y + Math.round(library.h / 2))
    await waitFor('the library focused', async () => (await auto.windows()).find((w) => w.label === 'library').focused, { timeout: 5000 })
    xdotool('type', '--delay', 60, 'me')
    await waitFor('two notes for "me"', async () =>
      JSON.stringify(await cardTitles(auto, 'library')) === JSON.stringify(['Memory lane', 'Meeting notes']))
    xdotool('type', '--delay', 60, 'e')
    await waitFor('one note for "mee"', async () =>
      JSON.stringify(await cardTitles(auto, 'library')) === JSON.stringify(['Meeting notes']))
    xdotool('key', 'ctrl+a', 'BackSpace')
    await waitFor('every note again', async () => (await cardTitles(auto, 'library')).length === 4)
  })

  test("the page's React work yields within the page, through no message channel", async () => {
    // WebKit carries a MessageChannel's messages through another process; React's scheduler
    // would pay that round trip after every render it schedules and for every batch of effects.
    const counted = `
      const send = MessagePort.prototype.postMessage
      window.channelPosts = 0
      MessagePort.prototype.postMessage = function (...args) { window.channelPosts++; return send.apply(this, args) }
      window.restoreChannel = () => { MessagePort.prototype.postMessage = send }
      return true`
    await auto.eval('library', counted)
    try {
      for (const text of ['me', 'mee', '']) {
        await auto.eval('library', `
          const input = document.querySelector('input.search')
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, ${JSON.stringify(text)})
          input.dispatchEvent(new Event('input', { bubbles: true }))
          return true`)
        await waitFor(`the list for "${text}"`, async () => (await cardTitles(auto, 'library')).length === (text === '' ? 4 : text === 'me' ? 2 : 1))
      }
      // The effects of the last render have run once a frame and a task have passed.
      await auto.eval('library', 'return await new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(true))))')
      assert.equal(await auto.eval('library', 'return window.channelPosts'), 0)
    } finally {
      await auto.eval('library', 'window.restoreChannel(); return true')
    }
  })

  test('"+ 새 노트" makes a note whose bar appears on the screen and opens it in the editor', async () => {
    const before = new Set((await auto.windows()).map((w) => w.label))
    assert.equal(await clickOn(auto, 'library', '.new-btn'), true)
    const bar = await waitFor('the new bar', async () =>
      (await auto.windows()).find((w) => w.label.startsWith('note-') && !before.has(w.label) && w.visible))
    const id = bar.label.slice('note-'.length)
    await waitFor('the new note in the editor', () => auto.eval('library', "return !!document.querySelector('.editor-col .editor')"))
    assert.ok(readNotes(home).some((n) => n.id === id))
    assert.equal(await auto.eval('library', "return document.querySelector('.card.sel .card-title').textContent"), '새 노트')
    await clickOn(auto, 'library', '.editor-head .icon-btn', '닫기')
  })

  test('"휴지통으로" removes the bar of the note and restoring brings it back', async () => {
    assert.equal(await barShown(auto, 'n-groceries'), true)
    assert.equal(await openCard(auto, 'library', 'Groceries'), true)
    await waitFor('the editor', () => auto.eval('library', "return !!document.querySelector('.editor-col')"))
    await clickOn(auto, 'library', '.editor-head .icon-btn', '더 보기')
    assert.equal(await clickOn(auto, 'library', '.more-menu [role=menuitem]', '휴지통으로'), true)
    await waitFor('the bar to go', async () => !(await barOf(auto, 'n-groceries')), { timeout: 8000 })
    assert.equal(readNotes(home).find((n) => n.id === 'n-groceries').deleted, true)
    assert.equal(await auto.eval('library', "return document.querySelector('.editor-col')"), null)

    await clickOn(auto, 'library', '.sidebar .nav', `휴지통 1`)
    await waitFor('the trash list', async () => JSON.stringify(await cardTitles(auto, 'library')) === '["Groceries"]')
    await openCard(auto, 'library', 'Groceries')
    await waitFor('the restore button', () => clickOn(auto, 'library', '.editor-head .text-btn', '복원'))
    await waitFor('the bar back on the screen', () => barShown(auto, 'n-groceries'), { timeout: 8000 })
    assert.equal(readNotes(home).find((n) => n.id === 'n-groceries').deleted, false)
    await clickOn(auto, 'library', '.sidebar .nav', undefined)
  })

  test('"메모 띄우기" shows and expands a hidden note; "PC 화면에서 숨기기" hides it again', async () => {
    assert.equal(await barShown(auto, 'n-hidden'), false)
    await waitFor('the hidden note listed', () => openCard(auto, 'library', 'Hidden plan'))
    assert.equal(await auto.eval('library', "return document.querySelector('.card.sel .hidden-mark')?.textContent"), '숨김')
    await waitFor('the show button', () => clickOn(auto, 'library', '.editor-head .text-btn', '메모 띄우기'))
    const panel = await waitFor('the expanded bar', async () => {
      const w = await barOf(auto, 'n-hidden')
      return w?.visible && w.w === px(360) && w.h === px(480) ? w : null
    }, { timeout: 10000 })
    assert.ok(panel)
    await waitFor('hidden cleared in notes.json', () => readNotes(home).find((n) => n.id === 'n-hidden').hidden !== true)
    await waitFor('the hidden mark gone', () => auto.eval('library', "return !document.querySelector('.card.sel .hidden-mark')"))

    await clickOn(auto, 'library', '.editor-head .icon-btn', '더 보기')
    assert.equal(await clickOn(auto, 'library', '.more-menu [role=menuitem]', 'PC 화면에서 숨기기'), true)
    await waitFor('the bar hidden', async () => !(await barShown(auto, 'n-hidden')), { timeout: 8000 })
    assert.equal(readNotes(home).find((n) => n.id === 'n-hidden').hidden, true)
    await sleep(100)
  })
})
