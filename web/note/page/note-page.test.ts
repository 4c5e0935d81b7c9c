import { afterEach, expect, test, vi } from 'vitest'

import { FakeNoteCommands } from '../testing/fake-commands'
import { FakeNoteWindow } from '../testing/fake-note-window'
import { mouseDown } from '../testing/page-harness'
import { savedStateIn } from '../platform/saved-state'
import { MemoryStorage } from '../testing/memory-storage'
import { browserEnvironment, createNotePage } from './note-page'

afterEach(() => vi.restoreAllMocks())

test('a first press just after the page loaded starts a double-click instead of ending one', () => {
  // 100 ms after the page loaded, by the page's own clock.
  vi.spyOn(performance, 'now').mockReturnValue(100)
  const page = createNotePage({
    noteId: 'n1',
    window: new FakeNoteWindow(),
    commands: new FakeNoteCommands(),
    saved: savedStateIn(() => new MemoryStorage()),
    env: browserEnvironment(),
  })
  const toggle = vi.fn()
  const handler = page.barMouseDown(toggle)
  handler(mouseDown(5, 5).event)
  expect(toggle).not.toHaveBeenCalled()
  handler(mouseDown(5, 5).event)
  expect(toggle).toHaveBeenCalledTimes(1)
})

test('the peel cursor rule is added over every element and removed again', () => {
  const env = browserEnvironment()
  env.setCursor('copy')
  env.setCursor('copy')
  expect([...document.head.querySelectorAll('style')].map((s) => s.textContent)).toEqual(['* { cursor: copy !important; }'])
  env.setCursor('')
  expect(document.head.querySelectorAll('style')).toHaveLength(0)
})
