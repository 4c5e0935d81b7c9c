import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeIpc, uninstallFakeIpc, type FakeIpc } from '../shell/testing/fakeIpc'
import { NotesModel } from './NotesModel'
import type { Note } from './note'
import { BROWSER_NOTES_KEY, readBrowserNotes } from './notes-storage'
import { note } from './testing/note-builder'

const T0 = 1_700_000_000_000

let stops: Array<() => void> = []

function startModel(): NotesModel {
  const model = new NotesModel()
  stops.push(model.start())
  return model
}

function ids(notes: readonly Note[]): string[] {
  return notes.map((n) => n.id)
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(T0)
  localStorage.clear()
})

afterEach(() => {
  for (const stop of stops) stop()
  stops = []
  vi.useRealTimers()
  uninstallFakeIpc()
})

describe('NotesModel in a desktop window', () => {
  let shell: FakeIpc
  let stored: Note[]

  beforeEach(() => {
    shell = installFakeIpc('library')
    stored = [note('a', { updatedAt: 10 }), note('b', { updatedAt: 10 })]
    shell.answer('load_notes', () => stored)
  })

  async function loadedModel(): Promise<NotesModel> {
    const model = startModel()
    await vi.advanceTimersByTimeAsync(0)
    expect(model.loaded).toBe(true)
    return model
  }

  it('sends ten quick edits of one note once, as the last version, 400 ms after the last', async () => {
    const model = await loadedModel()
    for (let i = 1; i <= 10; i++) {
      model.update('a', { body: `edit ${i}` })
      await vi.advanceTimersByTimeAsync(30)
    }
    expect(model.notes[0].body).toBe('edit 10')
    await vi.advanceTimersByTimeAsync(400 - 30 - 1)
    expect(shell.callsTo('save_notes')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    const saves = shell.argsOf('save_notes')
    expect(saves).toHaveLength(1)
    expect(saves[0]!.notes).toEqual([{ ...stored[0], body: 'edit 10', updatedAt: T0 + 270 }])
  })

  it('typing without a pause is saved at most a second after the first unsaved change, then again a second later', async () => {
    const model = await loadedModel()
    // A key every 100 ms: the 400 ms pause never comes.
    for (let i = 1; i <= 25; i++) {
      model.update('a', { body: `typed ${i}` })
      await vi.advanceTimersByTimeAsync(100)
    }
    const saves = shell.argsOf('save_notes').map((args) => (args!.notes as Note[]).map((n) => n.body))
    // Changes at 0…900 ms go at 1000 ms; those from 1000 ms at 2000 ms; the rest wait their turn.
    expect(saves).toEqual([['typed 10'], ['typed 20']])
    await vi.advanceTimersByTimeAsync(400)
    expect(shell.argsOf('save_notes').at(-1)!.notes).toMatchObject([{ body: 'typed 25' }])
  })

  it('sends edits of two notes in one batch, in the order they were first changed', async () => {
    const model = await loadedModel()
    model.update('b', { body: 'b1' })
    model.update('a', { pinned: true })
    model.update('b', { body: 'b2' })
    await vi.advanceTimersByTimeAsync(400)
    const saves = shell.argsOf('save_notes')
    expect(saves).toHaveLength(1)
    const batch = saves[0]!.notes as Note[]
    expect(batch.map((n) => [n.id, n.body, n.pinned])).toEqual([
      ['b', 'b2', false],
      ['a', 'a body', true],
    ])
  })

  it('keeps held notes on reload and lets only strictly newer stored copies replace them', async () => {
    const model = await loadedModel()
    stored = [
      note('b', { body: 'same time, other text', updatedAt: 10 }),
      note('c', { updatedAt: 5 }),
      note('a', { body: 'newer', updatedAt: 11 }),
    ]
    shell.send('notes-changed')
    await vi.advanceTimersByTimeAsync(0)
    expect(ids(model.notes)).toEqual(['a', 'b', 'c'])
    expect(model.notes.map((n) => n.body)).toEqual(['newer', 'b body', 'c body'])

    // A note forgotten in storage stays in the page that holds it.
    stored = []
    shell.send('notes-changed')
    await vi.advanceTimersByTimeAsync(0)
    expect(ids(model.notes)).toEqual(['a', 'b', 'c'])
  })

  it('keeps a pending change through a reload that brings the older stored copy', async () => {
    const model = await loadedModel()
    model.update('a', { body: 'typed' })
    shell.send('notes-changed')
    await vi.advanceTimersByTimeAsync(0)
    expect(model.notes[0].body).toBe('typed')
    await vi.advanceTimersByTimeAsync(400)
    expect((shell.argsOf('save_notes')[0]!.notes as Note[])[0].body).toBe('typed')
  })

  it('hides purged notes from the view but saves them as emptied tombstones', async () => {
    stored.push(note('gone', { purged: true, updatedAt: 3 }))
    const model = await loadedModel()
    expect(ids(model.notes)).toEqual(['a', 'b'])

    model.update('a', { deleted: true, tags: ['x'], html: '<p>x</p>' })
    model.purge('a')
    expect(ids(model.notes)).toEqual(['b'])
    await vi.advanceTimersByTimeAsync(400)
    const [tombstone] = shell.argsOf('save_notes')[0]!.notes as Note[]
    expect(tombstone).toMatchObject({ id: 'a', purged: true, deleted: true, body: '', html: '', tags: [] })
  })

  it('trash and restore flip deleted with a fresh time', async () => {
    const model = await loadedModel()
    model.trash('a')
    expect(model.notes[0]).toMatchObject({ deleted: true, updatedAt: T0 })
    vi.setSystemTime(T0 + 5)
    model.restore('a')
    expect(model.notes[0]).toMatchObject({ deleted: false, updatedAt: T0 + 5 })
  })

  it('ignores an update of an id it does not hold', async () => {
    const model = await loadedModel()
    const before = model.getSnapshot()
    model.update('nobody', { body: 'x' })
    await vi.advanceTimersByTimeAsync(1000)
    expect(model.getSnapshot()).toBe(before)
    expect(shell.callsTo('save_notes')).toHaveLength(0)
  })

  it('keeps a failed save pending for the next batch and flush, without retrying it by itself', async () => {
    const model = await loadedModel()
    shell.fail('save_notes', 'poisoned lock: another task failed inside')
    model.update('a', { body: 'kept here' })
    await vi.advanceTimersByTimeAsync(400)
    expect(model.error).toBe('poisoned lock: another task failed inside')
    expect(model.notes[0].body).toBe('kept here')
    await vi.advanceTimersByTimeAsync(10_000)
    expect(shell.callsTo('save_notes')).toHaveLength(1)

    // Still failing: the explicit flush sends it again and keeps it again.
    await model.flush()
    expect(shell.callsTo('save_notes')).toHaveLength(2)

    // The next batch carries the failed note along, and a success clears the error.
    shell.answer('save_notes', () => null)
    model.update('b', { body: 'b2' })
    await vi.advanceTimersByTimeAsync(400)
    expect((shell.argsOf('save_notes')[2]!.notes as Note[]).map((n) => [n.id, n.body])).toEqual([
      ['a', 'kept here'],
      ['b', 'b2'],
    ])
    expect(model.error).toBeNull()
    await model.flush()
    expect(shell.callsTo('save_notes')).toHaveLength(3)
  })

  it('lets a newer edit replace a failed one, and sends the pending ones on the shell\'s flush', async () => {
    const model = await loadedModel()
    let release!: () => void
    shell.answer('save_notes', () => new Promise((_, reject) => (release = () => reject('disk full'))))
    model.update('a', { body: 'first' })
    const failing = model.flush()
    model.update('a', { body: 'second' })
    release()
    await failing
    shell.answer('save_notes', () => null)
    shell.send('flush')
    await vi.advanceTimersByTimeAsync(0)
    expect((shell.argsOf('save_notes')[1]!.notes as Note[]).map((n) => n.body)).toEqual(['second'])
  })

  it('makes an edit newer than a held note from a clock one hour ahead', async () => {
    const ahead = T0 + 3_600_000
    stored = [note('a', { updatedAt: ahead })]
    const model = await loadedModel()
    model.update('a', { body: 'typed now' })
    expect(model.notes[0].updatedAt).toBe(ahead + 1)
    model.update('a', { body: 'typed again' })
    expect(model.notes[0].updatedAt).toBe(ahead + 2)
    // A note without a usable time takes the clock.
    stored = [note('c', { updatedAt: 'soon' as unknown as number })]
    shell.send('notes-changed')
    await vi.advanceTimersByTimeAsync(0)
    model.update('c', { body: 'x' })
    expect(model.notes.find((n) => n.id === 'c')!.updatedAt).toBe(T0)
  })

  it('commits every registered draft before a flush takes the pending changes, never on the timer', async () => {
    const model = await loadedModel()
    const draft = vi.fn(() => model.update('b', { tags: ['typed'] }))
    const remove = model.addDraft(draft)
    // The save 400 ms after an edit leaves a field that is still being typed in alone.
    model.update('a', { body: 'edited' })
    await vi.advanceTimersByTimeAsync(400)
    expect(draft).not.toHaveBeenCalled()
    expect(shell.argsOf('save_notes')[0]!.notes).toMatchObject([{ id: 'a', body: 'edited' }])
    shell.calls.length = 0
    shell.send('flush')
    await vi.advanceTimersByTimeAsync(0)
    expect(shell.argsOf('save_notes')[0]!.notes).toMatchObject([{ id: 'b', tags: ['typed'] }])
    // The draft's change went out with that flush; no second save follows from its timer.
    await vi.advanceTimersByTimeAsync(400)
    expect(shell.callsTo('save_notes')).toHaveLength(1)
    remove()
    await model.flush()
    expect(shell.callsTo('save_notes')).toHaveLength(1)
  })

  it('shows wrong-typed keys as their defaults and stores the record as it was', async () => {
    const odd = { id: 'odd', body: 7, html: { p: 1 }, tags: '집', pinned: 'yes', updatedAt: 10, color: 3 }
    stored = [odd as unknown as Note, note('fine', { tags: ['a', 5 as unknown as string] })]
    const model = await loadedModel()
    expect(model.notes[0]).toMatchObject({ id: 'odd', body: '', tags: [], pinned: false, createdAt: 0 })
    expect(model.notes[0]).not.toHaveProperty('html')
    expect(model.notes[0]).not.toHaveProperty('color')
    expect(model.notes[1].tags).toEqual(['a'])
    // The same record reads as the same object, so views can tell it has not changed.
    const first = model.notes[0]
    model.update('fine', { body: 'b' })
    expect(model.notes[0]).toBe(first)

    model.update('odd', { pinned: true })
    await vi.advanceTimersByTimeAsync(400)
    expect(shell.argsOf('save_notes')[0]!.notes).toEqual([
      expect.objectContaining({ id: 'fine' }),
      { ...odd, pinned: true, updatedAt: T0 },
    ])
  })

  it('shows a failed load as the error, counts as loaded, and a later reload keeps the error', async () => {
    shell.fail('load_notes', 'notes.json is unreadable: bad')
    const model = startModel()
    await vi.advanceTimersByTimeAsync(0)
    expect(model).toMatchObject({ loaded: true, error: 'notes.json is unreadable: bad', notes: [] })

    shell.answer('load_notes', () => stored)
    shell.send('notes-changed')
    await vi.advanceTimersByTimeAsync(0)
    expect(ids(model.notes)).toEqual(['a', 'b'])
    expect(model.error).toBe('notes.json is unreadable: bad')
  })

  it.each([
    ['focus loss', () => window.dispatchEvent(new Event('blur'))],
    ['unload', () => window.dispatchEvent(new Event('beforeunload'))],
    ['the shell\'s flush', () => shell.send('flush')],
  ])('saves at once on %s', async (_name, trigger) => {
    const model = await loadedModel()
    model.update('a', { body: 'now' })
    trigger()
    await vi.advanceTimersByTimeAsync(0)
    expect(shell.callsTo('save_notes')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(400)
    expect(shell.callsTo('save_notes')).toHaveLength(1)
  })

  // The shell ends the process once every page has answered; an answer before the save is stored
  // would let the edit be lost.
  it('answers the shell\'s flush with "flushed" only once every save sent so far is answered', async () => {
    const model = await loadedModel()
    const answers: Array<() => void> = []
    shell.answer('save_notes', () => new Promise<null>((resolve) => answers.push(() => resolve(null))))
    const flushed = () => shell.emitted().filter((sent) => sent.event === 'flushed')

    model.update('a', { body: 'timer save' })
    await vi.advanceTimersByTimeAsync(400) // the batched save is on its way
    model.update('b', { body: 'typed just before quit' })
    shell.send('flush')
    await vi.advanceTimersByTimeAsync(0)
    expect(shell.argsOf('save_notes')).toHaveLength(2)
    expect(flushed()).toHaveLength(0)

    answers[1]() // the flush's own save first: the earlier one is still out
    await vi.advanceTimersByTimeAsync(0)
    expect(flushed()).toHaveLength(0)
    answers[0]()
    await vi.advanceTimersByTimeAsync(0)
    expect(flushed()).toHaveLength(1)

    // Nothing pending and nothing out: answered at once. A failed save is answered too.
    shell.send('flush')
    await vi.advanceTimersByTimeAsync(0)
    expect(flushed()).toHaveLength(2)
    shell.fail('save_notes', 'disk full')
    model.update('a', { body: 'lost?' })
    shell.send('flush')
    await vi.advanceTimersByTimeAsync(0)
    expect(flushed()).toHaveLength(3)
    expect(model.error).toBe('disk full')
  })

  it('stops following changes and leaves pending ones unsaved when stopped', async () => {
    const model = new NotesModel()
    const stop = model.start()
    await vi.advanceTimersByTimeAsync(0)
    model.update('a', { body: 'pending' })
    stop()
    await vi.advanceTimersByTimeAsync(0)
    expect(shell.isListening('notes-changed')).toBe(false)
    expect(shell.isListening('flush')).toBe(false)
    window.dispatchEvent(new Event('blur'))
    await vi.advanceTimersByTimeAsync(0)
    expect(shell.callsTo('load_notes')).toHaveLength(1)
    expect(shell.callsTo('save_notes')).toHaveLength(0)
  })

  it('ends the shell subscriptions even when stopped before they were registered', async () => {
    const model = new NotesModel()
    model.start()()
    await vi.advanceTimersByTimeAsync(0)
    expect(shell.isListening('notes-changed')).toBe(false)
    expect(shell.isListening('flush')).toBe(false)
  })

  it('has the shell make new notes and passes its failure on', async () => {
    const model = await loadedModel()
    shell.answer('new_note', () => 'n-1')
    await expect(model.create(['일'], true)).resolves.toBe('n-1')
    expect(shell.argsOf('new_note')).toEqual([{ tags: ['일'], open: true }])
    expect(ids(model.notes)).toEqual(['a', 'b'])

    shell.fail('new_note', 'poisoned lock: another task failed inside')
    await expect(model.create()).rejects.toBe('poisoned lock: another task failed inside')
  })
})

describe('NotesModel following what changed', () => {
  let shell: FakeIpc
  let stored: Note[]
  // A shell that answers `ids` with those notes only; `honoursIds` false is a shell that ignores it.
  let honoursIds: boolean

  beforeEach(() => {
    shell = installFakeIpc('note-a')
    honoursIds = true
    stored = [note('a', { updatedAt: 10 }), note('b', { updatedAt: 10 }), note('c', { updatedAt: 10 })]
    shell.answer('load_notes', (args) => {
      const asked = args?.ids as string[] | undefined
      return honoursIds && asked ? stored.filter((n) => asked.includes(n.id)) : stored
    })
  })

  const loads = () => shell.argsOf('load_notes')
  const changeStored = (id: string, body: string) => {
    stored = stored.map((n) => (n.id === id ? { ...n, body, updatedAt: Number(n.updatedAt) + 1 } : n))
  }

  async function started(options?: ConstructorParameters<typeof NotesModel>[0]): Promise<NotesModel> {
    const model = new NotesModel(options)
    stops.push(model.start())
    await vi.advanceTimersByTimeAsync(0)
    shell.clearCalls()
    return model
  }

  it('a list model fetches only the changed ids and drops the removed ones, unless they hold unsaved changes', async () => {
    const model = await started()
    changeStored('b', 'b new')
    model.update('c', { body: 'c typed' })
    shell.send('notes-changed', { ids: ['b'], removed: ['a', 'c'] })
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toEqual([{ ids: ['b'] }])
    expect(model.notes.map((n) => [n.id, n.body])).toEqual([['b', 'b new'], ['c', 'c typed']])

    // Only removals: nothing to fetch.
    shell.send('notes-changed', { ids: [], removed: ['b'] })
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toHaveLength(1)
    expect(ids(model.notes)).toEqual(['c'])
  })

  it.each([
    ['no payload', null],
    ['every note', { all: true }],
    ['ids that are not texts', { ids: [1], removed: [] }],
    ['removed that is not a list', { ids: ['a'], removed: 'b' }],
    ['an unknown shape', { changed: ['a'] }],
  ])('a list model reloads everything on %s', async (_name, payload) => {
    const model = await started()
    changeStored('a', 'a new')
    shell.send('notes-changed', payload)
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toEqual([undefined])
    expect(model.notes.map((n) => n.body)).toEqual(['a new', 'b body', 'c body'])
  })

  it.each([true, false])('a model of one note holds only it and fetches it only when it changed (shell honours ids: %s)', async (honours) => {
    honoursIds = honours
    const model = new NotesModel({ only: 'b' })
    stops.push(model.start())
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toEqual([{ ids: ['b'] }])
    expect(ids(model.notes)).toEqual(['b'])

    shell.send('notes-changed', { ids: ['a', 'c'], removed: [] })
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toHaveLength(1)

    changeStored('b', 'b new')
    for (const payload of [{ ids: ['a', 'b'], removed: [] }, null]) shell.send('notes-changed', payload)
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toEqual([{ ids: ['b'] }, { ids: ['b'] }, { ids: ['b'] }])
    expect(model.notes.map((n) => [n.id, n.body])).toEqual([['b', 'b new']])
  })

  it('a model of one note follows the whole list while it is held, and lets the others go after', async () => {
    const model = await started({ only: 'b' })
    const release = model.holdList()
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toEqual([undefined])
    expect(ids(model.notes)).toEqual(['b', 'a', 'c'])

    changeStored('a', 'a new')
    shell.send('notes-changed', { ids: ['a'], removed: [] })
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toEqual([undefined, { ids: ['a'] }])
    expect(model.notes.find((n) => n.id === 'a')!.body).toBe('a new')

    // An unsaved change of another note stays held until it is saved.
    model.update('c', { body: 'c typed' })
    release()
    expect(ids(model.notes)).toEqual(['b', 'c'])
    shell.send('notes-changed', { ids: ['a'], removed: [] })
    await vi.advanceTimersByTimeAsync(0)
    expect(loads()).toHaveLength(2)
  })

  it('a model of one note lists every note on request, without holding them', async () => {
    stored.push(note('gone', { purged: true }))
    const model = await started({ only: 'b' })
    model.update('b', { body: 'b typed' })
    const listed = await model.listNotes()
    expect(listed.map((n) => [n.id, n.body])).toEqual([['b', 'b typed'], ['a', 'a body'], ['c', 'c body']])
    expect(ids(model.notes)).toEqual(['b'])
  })
})

describe('NotesModel in a plain browser', () => {
  it('makes a note at the front, saves it 400 ms later, and a reload keeps it', async () => {
    localStorage.setItem(BROWSER_NOTES_KEY, JSON.stringify([note('old', { updatedAt: 10 })]))
    const model = startModel()
    await vi.advanceTimersByTimeAsync(0)
    const id = await model.create(['장보기'], true)
    expect(ids(model.notes)).toEqual([id, 'old'])
    expect(model.notes[0]).toMatchObject({ body: '', tags: ['장보기'], createdAt: T0, updatedAt: T0 })
    expect(readBrowserNotes()).toHaveLength(1)

    await vi.advanceTimersByTimeAsync(400)
    expect(ids(readBrowserNotes())).toEqual(['old', id])

    const another = startModel()
    await vi.advanceTimersByTimeAsync(0)
    expect(ids(another.notes)).toEqual(['old', id])
  })

  it('reloads on a storage change made by another page and on its own change signal', async () => {
    const model = startModel()
    await vi.advanceTimersByTimeAsync(0)
    expect(model.notes).toEqual([])

    localStorage.setItem(BROWSER_NOTES_KEY, JSON.stringify([note('x')]))
    window.dispatchEvent(new StorageEvent('storage', { key: 'wisplet.other' }))
    await vi.advanceTimersByTimeAsync(0)
    expect(model.notes).toEqual([])
    window.dispatchEvent(new StorageEvent('storage', { key: BROWSER_NOTES_KEY }))
    await vi.advanceTimersByTimeAsync(0)
    expect(ids(model.notes)).toEqual(['x'])
  })

  it('shows a storage write the browser refuses as the error', async () => {
    const model = startModel()
    await vi.advanceTimersByTimeAsync(0)
    const setItem = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('quota exceeded', 'QuotaExceededError')
    })
    try {
      await model.create()
      await vi.advanceTimersByTimeAsync(400)
    } finally {
      setItem.mockRestore()
    }
    expect(model.error).toBe('quota exceeded')
    expect(model.notes).toHaveLength(1)
  })
})

describe('NotesModel with a list head', () => {
  // Stored order, which is not the list's: the head comes pinned-first and newest-first.
  const stored = [note('old', { updatedAt: 1 }), note('new', { updatedAt: 3 }), note('mid', { updatedAt: 2 })]
  const head = { head: [note('new', { updatedAt: 3 }), note('mid', { updatedAt: 2 })] }

  function startWithHead(answerWhole: () => unknown, answerHead: () => unknown = () => head) {
    const shell = installFakeIpc('library')
    shell.answer('load_notes', (args) => (args?.first === 2 ? answerHead() : answerWhole()))
    const model = new NotesModel({ listHead: 2 })
    stops.push(model.start())
    return { shell, model }
  }

  it('holds the head until its frame is drawn, then every note in stored order', async () => {
    const { shell, model } = startWithHead(() => structuredClone(stored))
    await vi.waitFor(() => expect(model.loaded).toBe(true))
    expect([ids(model.notes), model.complete]).toEqual([['new', 'mid'], false])
    await vi.runAllTimersAsync()
    await vi.waitFor(() => expect(model.complete).toBe(true))
    expect(ids(model.notes)).toEqual(['old', 'new', 'mid'])
    expect(shell.argsOf('load_notes')).toEqual([{ first: 2 }, undefined])
  })

  it.each([
    ['a shell that sends every note is answered in one load', () => structuredClone(stored), ['old', 'new', 'mid'], true, null, 1],
    ['an unknown answer falls back to the whole list', () => ({ rows: [] }), ['old', 'new', 'mid'], true, null, 2],
  ])('%s', async (_name, answerHead, expected, complete, error, loads) => {
    const { shell, model } = startWithHead(() => structuredClone(stored), answerHead)
    await vi.runAllTimersAsync()
    await vi.waitFor(() => expect(shell.callsTo('load_notes')).toHaveLength(loads))
    await vi.waitFor(() => expect(model.complete).toBe(complete))
    expect([ids(model.notes), model.error]).toEqual([expected, error])
  })

  it('keeps the head, and says it is incomplete, when the whole list fails; the next load completes it', async () => {
    let fail = true
    const { shell, model } = startWithHead(() => {
      if (fail) throw 'notes.json is unreadable: x'
      return structuredClone(stored)
    })
    await vi.runAllTimersAsync()
    await vi.waitFor(() => expect(model.error).toBe('notes.json is unreadable: x'))
    expect([ids(model.notes), model.loaded, model.complete]).toEqual([['new', 'mid'], true, false])
    fail = false
    shell.send('notes-changed', { all: true })
    await vi.waitFor(() => expect(model.complete).toBe(true))
    expect(ids(model.notes)).toEqual(['old', 'new', 'mid'])
  })
})
