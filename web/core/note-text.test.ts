import { describe, expect, it } from 'vitest'
import {
  filterNotes,
  hasSpaceRuns,
  noteExcerpt,
  notePreview,
  noteTitle,
  relativeTime,
  tagCounts,
  taskProgress,
} from './note-text'
import type { Note } from './note'
import { note } from './testing/note-builder'

const withBody = (body: string) => note('n', { body })

describe('titles, previews and excerpts', () => {
  const long = 'ㄱ'.repeat(100)
  // An emoji is two UTF-16 units, so 40 of them fill the 80-unit title.
  const emoji = '😀'.repeat(50)

  it.each([
    ['', '새 노트', '', ''],
    [' \n\t \r\n', '새 노트', '', ''],
    ['장보기', '장보기', '', ''],
    ['\n  첫 줄  \n\n 둘째 \n셋째\n', '첫 줄', '둘째 셋째', '둘째\n셋째'],
    [long, 'ㄱ'.repeat(80), '', ''],
    [emoji, '😀'.repeat(40), '', ''],
    ['제목\r\n본문', '제목', '본문', '본문'],
  ])('body %j', (body, title, preview, excerpt) => {
    expect(noteTitle(withBody(body))).toBe(title)
    expect(notePreview(withBody(body))).toBe(preview)
    expect(noteExcerpt(withBody(body))).toBe(excerpt)
  })

  it('cuts previews at 120 units and excerpts at their maximum', () => {
    const body = `title\n${'a'.repeat(100)}\n${'b'.repeat(100)}`
    expect(notePreview(withBody(body))).toBe(`${'a'.repeat(100)} ${'b'.repeat(19)}`)
    expect(noteExcerpt(withBody(body))).toBe(`${'a'.repeat(100)}\n${'b'.repeat(100)}`)
    expect(noteExcerpt(withBody(body), 102)).toBe(`${'a'.repeat(100)}\nb`)
  })

  // Only what collapsing spaces would change needs them kept: a tab, a carriage return or a run.
  it.each([
    ['둘째\n셋째 줄', false],
    ['a b\u00a0\u00a0c', false],
    ['', false],
    ['표  사이', true],
    ['열\t값', true],
    ['a\rb', true],
  ])('text %j needs its spaces kept: %s', (text, kept) => {
    expect(hasSpaceRuns(text)).toBe(kept)
  })

  it('reads a note without a body as untitled', () => {
    expect(noteTitle({} as Note)).toBe('새 노트')
  })
})

describe('taskProgress', () => {
  const item = (checked: boolean) =>
    `<li data-type="taskItem" data-checked="${checked}"><p>x</p></li>`
  it.each([
    [undefined, null],
    ['', null],
    ['<p>no tasks</p>', null],
    [`<ul data-type="taskList">${item(true)}${item(false)}${item(false)}</ul>`, { done: 1, total: 3 }],
    [`<ul data-type="taskList">${item(true)}${item(true)}</ul>`, { done: 2, total: 2 }],
  ])('%j', (html, expected) => {
    expect(taskProgress({ html })).toEqual(expected)
  })
})

describe('tagCounts', () => {
  // Korean collation puts Hangul before Latin and a lower-case letter before its capital,
  // unlike the code-unit order of a plain sort.
  it('counts every use outside the trash, in Korean order', () => {
    const notes = [
      note('1', { tags: ['회의', 'b', 'A'] }),
      note('2', { tags: ['가족', '회의', '회의'] }),
      note('3', { tags: ['나무'], deleted: true }),
      note('4', { tags: ['나무', 'a'] }),
    ]
    expect(tagCounts(notes)).toEqual([
      ['가족', 1],
      ['나무', 1],
      ['회의', 3],
      ['a', 1],
      ['A', 1],
      ['b', 1],
    ])
  })
})

describe('filterNotes', () => {
  // Written by a program that leaves the key out; the shell shows its bar as outside the trash.
  const { deleted: _absent, ...noFlag } = note('nf', { body: 'no flag' })
  const notes: Note[] = [
    note('old', { updatedAt: 1, tags: ['일'] }),
    note('pin', { updatedAt: 2, pinned: true, body: 'Meeting notes' }),
    note('new', { updatedAt: 9, tags: ['일', 'Home'] }),
    note('tie', { updatedAt: 9 }),
    note('bin', { updatedAt: 5, deleted: true, body: 'meeting in trash' }),
    noFlag as Note,
  ]
  const run = (filter: Parameters<typeof filterNotes>[1]) => filterNotes(notes, filter).map((n) => n.id)

  it.each([
    ['everything outside the trash, pinned then newest, ties in order', {}, ['pin', 'new', 'tie', 'old', 'nf']],
    ['the trash holds only deleted true', { trash: true }, ['bin']],
    ['a note without the key is searched outside the trash', { query: 'FLAG' }, ['nf']],
    ['every listed tag must be carried', { tags: ['일', 'Home'] }, ['new']],
    ['tags match exactly', { tags: ['home'] }, []],
    ['the query matches the body without case', { query: '  MEETING ' }, ['pin']],
    ['the query matches part of a tag', { query: 'hom' }, ['new']],
    ['a blank query matches all', { query: '   ' }, ['pin', 'new', 'tie', 'old', 'nf']],
    ['the query applies in the trash', { trash: true, query: 'meeting' }, ['bin']],
  ])('%s', (_name, filter, expected) => {
    expect(run(filter)).toEqual(expected)
  })

  it('searches the current body of a note changed in place', () => {
    const changing = note('c', { body: 'Alpha' })
    expect(filterNotes([changing], { query: 'alpha' })).toHaveLength(1)
    changing.body = 'Beta'
    expect(filterNotes([changing], { query: 'alpha' })).toHaveLength(0)
    expect(filterNotes([changing], { query: 'BETA' })).toHaveLength(1)
  })

  it('leaves the given list untouched', () => {
    const before = notes.map((n) => n.id)
    filterNotes(notes, {})
    expect(notes.map((n) => n.id)).toEqual(before)
  })
})

describe('relativeTime', () => {
  const now = Date.UTC(2026, 11, 15, 12, 0, 0)
  const ago = (seconds: number) => relativeTime(now - seconds * 1000, now)

  it.each([
    [-3600, '방금'],
    [0, '방금'],
    [59, '방금'],
    [59.999, '방금'],
    [60, '1분 전'],
    [3599, '59분 전'],
    [3600, '1시간 전'],
    [61 * 60, '1시간 전'],
    [86399, '23시간 전'],
    [86400, '1일 전'],
    [604799, '6일 전'],
  ])('%s seconds ago', (seconds, expected) => {
    expect(ago(seconds)).toBe(expected)
  })

  it('gives the Korean short date from seven days on', () => {
    const eightDays = now - 8 * 86400 * 1000
    expect(relativeTime(eightDays, now)).toBe(new Date(eightDays).toLocaleDateString('ko-KR'))
    expect(ago(604800)).toMatch(/2026\. ?12\. ?8\./)
  })
})
