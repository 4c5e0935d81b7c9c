import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeIpc, uninstallFakeIpc, type FakeIpc } from '../shell/testing/fakeIpc'
import { NotesModel } from './NotesModel'
import { mergeById, newNoteId } from './note-merge'
import {
  BROWSER_NOTES_KEY,
  NOTES_CHANGED_EVENT,
  dropNotes,
  fetchNotes,
  fetchPurgedNotes,
  forgetEarlyLoadForTesting,
  loadNotesEarly,
  readBrowserNotes,
  storeNotes,
  watchNotes,
} from './notes-storage'
import { note } from './testing/note-builder'

beforeEach(() => localStorage.clear())
afterEach(() => {
  forgetEarlyLoadForTesting()
  uninstallFakeIpc()
})

describe('mergeById', () => {
  const a1 = note('a', { updatedAt: 1 })
  const a2 = note('a', { updatedAt: 2 })
  const a2b = note('a', { updatedAt: 2, body: 'other' })
  const aNone = { ...note('a'), updatedAt: undefined } as unknown as ReturnType<typeof note>
  const b = note('b')
  const c = note('c')

  it.each([
    ['a newer later copy replaces in place', [a1, b], [c, a2], [a2, b, c]],
    ['an older later copy is dropped', [a2, b], [a1], [a2, b]],
    ['an equal later copy is dropped', [a2], [a2b], [a2]],
    ['a copy without a time never replaces', [a1], [aNone], [a1]],
    ['a copy without a time is never replaced', [aNone], [a2], [aNone]],
    ['notes only in the first list stay', [a1, b], [], [a1, b]],
    ['duplicates within one list collapse to the newest', [a1, b, a2], [], [a2, b]],
  ])('%s', (_name, first, second, expected) => {
    expect(mergeById(first, second)).toEqual(expected)
  })
})

describe('newNoteId', () => {
  it('is a random UUID where the browser has one', () => {
    expect(newNoteId()).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
    expect(newNoteId()).not.toBe(newNoteId())
  })

  it('falls back to base-36 time and random digits', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000)
    vi.spyOn(Math, 'random').mockReturnValue(0.5)
    vi.stubGlobal('crypto', {})
    try {
      expect(newNoteId()).toBe(`${(1_700_000_000_000).toString(36)}-i`)
    } finally {
      vi.unstubAllGlobals()
      vi.restoreAllMocks()
    }
  })
})

describe('browser storage', () => {
  it.each([
    ['missing', null],
    ['not JSON', '[{'],
    ['not an array', '{"id":"a"}'],
  ])('reads %s storage as no notes', (_name, text) => {
    if (text !== null) localStorage.setItem(BROWSER_NOTES_KEY, text)
    expect(readBrowserNotes()).toEqual([])
  })

  it('merges saved notes into the stored ones and signals this page', async () => {
    localStorage.setItem(
      BROWSER_NOTES_KEY,
      JSON.stringify([note('a', { updatedAt: 5, body: 'stored' }), note('b', { updatedAt: 1 })]),
    )
    const signals = vi.fn()
    window.addEventListener(NOTES_CHANGED_EVENT, signals)
    await storeNotes([note('b', { updatedAt: 2 }), note('a', { updatedAt: 4 }), note('c')])
    window.removeEventListener(NOTES_CHANGED_EVENT, signals)
    expect(readBrowserNotes().map((n) => [n.id, n.updatedAt, n.body])).toEqual([
      ['a', 5, 'stored'],
      ['b', 2, 'b body'],
      ['c', 1, 'c body'],
    ])
    expect(signals).toHaveBeenCalledTimes(1)
  })

  it('drops notes by id, and an empty list touches nothing', async () => {
    localStorage.setItem(BROWSER_NOTES_KEY, JSON.stringify([note('a'), note('b'), note('c')]))
    const signals = vi.fn()
    window.addEventListener(NOTES_CHANGED_EVENT, signals)
    await dropNotes([])
    expect(signals).not.toHaveBeenCalled()
    await dropNotes(['a', 'c'])
    window.removeEventListener(NOTES_CHANGED_EVENT, signals)
    expect(readBrowserNotes().map((n) => n.id)).toEqual(['b'])
    expect(signals).toHaveBeenCalledTimes(1)
  })

  it('watches storage events for the notes key and this page\'s own signal', () => {
    const seen = vi.fn()
    const stop = watchNotes(seen)
    window.dispatchEvent(new StorageEvent('storage', { key: 'wisplet.settings' }))
    window.dispatchEvent(new StorageEvent('storage', { key: BROWSER_NOTES_KEY }))
    window.dispatchEvent(new Event(NOTES_CHANGED_EVENT))
    stop()
    window.dispatchEvent(new Event(NOTES_CHANGED_EVENT))
    expect(seen).toHaveBeenCalledTimes(2)
  })
})

describe('desktop storage', () => {
  it('goes through the shell\'s note commands', async () => {
    const shell = installFakeIpc('library')
    const all = [note('a', { purged: true }), note('b', { hidden: true })]
    shell.answer('load_notes', () => all)
    await expect(fetchNotes()).resolves.toEqual(all)
    await storeNotes([note('a')])
    await dropNotes([])
    await dropNotes(['a'])
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['load_notes', undefined],
      ['save_notes', { notes: [note('a')] }],
      ['forget_notes', { ids: ['a'] }],
    ])
    expect(localStorage.getItem(BROWSER_NOTES_KEY)).toBeNull()
  })

  it('rejects with the shell\'s error text', async () => {
    const shell = installFakeIpc('library')
    shell.fail('forget_notes', 'notes.json is unreadable: x')
    await expect(dropNotes(['a'])).rejects.toBe('notes.json is unreadable: x')
  })
})

describe('the early load of every note', () => {
  let shell: FakeIpc
  // Each load_notes call answers when the test says, with the notes stored at that moment.
  let stored: ReturnType<typeof note>[]
  let answers: Array<() => void>

  beforeEach(() => {
    shell = installFakeIpc('library')
    stored = [note('a', { updatedAt: 1 })]
    answers = []
    shell.answer('load_notes', () => new Promise((resolve) => answers.push(() => resolve([...stored]))))
  })

  const following = () => vi.waitFor(() => expect(shell.isListening('notes-changed')).toBe(true))
  const answerNext = async () => {
    await vi.waitFor(() => expect(answers.length).toBeGreaterThan(0))
    answers.shift()!()
  }

  it('is taken by the first fetch of every note; later fetches and fetches of some ids ask again', async () => {
    loadNotesEarly()
    expect(shell.callsTo('load_notes')).toHaveLength(1)
    const first = fetchNotes()
    await answerNext()
    expect(await first).toEqual([note('a', { updatedAt: 1 })])
    expect(shell.callsTo('load_notes')).toHaveLength(1)

    const some = fetchNotes(['a'])
    await answerNext()
    await some
    const again = fetchNotes()
    await answerNext()
    await again
    expect(shell.argsOf('load_notes')).toEqual([undefined, { ids: ['a'] }, undefined])
  })

  it.each([
    ['before the fetch takes it', 'before'],
    ['while its answer is on the way', 'after'],
  ])('is asked again when the stored notes change %s', async (_name, when) => {
    loadNotesEarly()
    await following()
    const changeStorage = () => {
      stored = [note('a', { updatedAt: 2, body: 'changed' })]
      shell.send('notes-changed', { ids: ['a'], removed: [] })
    }
    if (when === 'before') changeStorage()
    const fetched = fetchNotes()
    if (when === 'after') changeStorage()
    // The early answer was read before the change; the second load sees it.
    stored = [note('a', { updatedAt: 1 })]
    await answerNext()
    stored = [note('a', { updatedAt: 2, body: 'changed' })]
    await answerNext()
    expect(await fetched).toEqual([note('a', { updatedAt: 2, body: 'changed' })])
    expect(shell.callsTo('load_notes')).toHaveLength(2)
  })

  it('passes a failed load on to the fetch that takes it', async () => {
    shell.fail('load_notes', 'notes.json is not readable')
    loadNotesEarly()
    await expect(fetchNotes()).rejects.toBe('notes.json is not readable')
  })

  it('gives a model started later its notes with one load, and the model still follows changes', async () => {
    loadNotesEarly()
    const model = new NotesModel()
    const stop = model.start()
    await answerNext()
    await vi.waitFor(() => expect(model.loaded).toBe(true))
    expect(model.notes.map((n) => n.id)).toEqual(['a'])
    expect(shell.callsTo('load_notes')).toHaveLength(1)

    stored = [note('a', { updatedAt: 1 }), note('b', { updatedAt: 1 })]
    shell.send('notes-changed', { ids: ['b'], removed: [] })
    await answerNext()
    await vi.waitFor(() => expect(model.notes.map((n) => n.id)).toEqual(['a', 'b']))
    stop()
  })

  it('does nothing in a plain browser', async () => {
    uninstallFakeIpc()
    localStorage.setItem(BROWSER_NOTES_KEY, JSON.stringify([note('x')]))
    loadNotesEarly()
    expect(await fetchNotes()).toEqual([note('x')])
  })
})

describe('fetchPurgedNotes', () => {
  const gone = note('gone', { purged: true })
  const all = [note('a'), gone, { ...note('odd'), purged: 'yes' } as unknown as ReturnType<typeof note>]

  it('asks the shell for the purged notes and keeps only those from a fuller answer', async () => {
    const shell = installFakeIpc('sync')
    shell.answer('load_notes', () => all)
    expect(await fetchPurgedNotes()).toEqual([gone])
    expect(shell.argsOf('load_notes')).toEqual([{ purged: true }])
  })

  it('reads them from this browser\'s storage in a plain browser', async () => {
    localStorage.setItem(BROWSER_NOTES_KEY, JSON.stringify(all))
    expect(await fetchPurgedNotes()).toEqual([gone])
  })
})
