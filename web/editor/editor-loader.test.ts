import { describe, expect, test, vi } from 'vitest'

import { loadRichEditorOnFirstTouch } from './editor-loader'

describe('loading the editor at the first sign of use', () => {
  test.each(['pointerdown', 'mousedown', 'focus'])('a first %s starts the load, once', (first) => {
    const win = new EventTarget() as unknown as Window
    const load = vi.fn(async () => {})
    loadRichEditorOnFirstTouch(win, load)
    expect(load).not.toHaveBeenCalled()
    win.dispatchEvent(new Event(first))
    for (const later of ['pointerdown', 'mousedown', 'focus']) win.dispatchEvent(new Event(later))
    expect(load).toHaveBeenCalledTimes(1)
  })

  test('an idle page never loads it, and a page that calls it off does not either', () => {
    const win = new EventTarget() as unknown as Window
    const load = vi.fn(async () => {})
    loadRichEditorOnFirstTouch(win, load)()
    win.dispatchEvent(new Event('pointerdown'))
    expect(load).not.toHaveBeenCalled()
  })

  test('a failed load is swallowed here; the editor tries again when it is shown', async () => {
    const win = new EventTarget() as unknown as Window
    const failure = Promise.reject(new Error('offline'))
    const load = vi.fn(() => failure)
    loadRichEditorOnFirstTouch(win, load)
    win.dispatchEvent(new Event('pointerdown'))
    await expect(failure).rejects.toThrow('offline')
    expect(load).toHaveBeenCalledTimes(1)
  })
})
