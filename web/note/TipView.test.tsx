import { act, cleanup, fireEvent, render } from '@testing-library/react'
import { afterEach, beforeEach, expect, test, vi } from 'vitest'

import { installFakeIpc, uninstallFakeIpc, type FakeIpc } from '../shell/testing/fakeIpc'
import { TipView } from './TipView'

let shell: FakeIpc
beforeEach(() => {
  vi.useFakeTimers()
  shell = installFakeIpc('tip')
  ;(window as { __WISPLET_TIP__?: unknown }).__WISPLET_TIP__ = 'Ctrl을 누른 채 끌면 붙어 있는 메모들이 같이 움직여요.'
})
afterEach(() => {
  cleanup()
  uninstallFakeIpc()
  delete (window as { __WISPLET_TIP__?: unknown }).__WISPLET_TIP__
  vi.useRealTimers()
})

const closes = () => shell.callsTo('plugin:window|close').length

test('shows the text from the shell and closes by itself after 10 s', async () => {
  const { container } = render(<TipView />)
  const tip = container.querySelector('.tip') as HTMLElement
  expect(tip.title).toBe('클릭하면 닫혀요')
  expect([...tip.children].map((c) => [c.className, c.textContent])).toEqual([
    ['tip-icon', '💡'],
    ['tip-text', 'Ctrl을 누른 채 끌면 붙어 있는 메모들이 같이 움직여요.'],
    ['tip-ok', '알겠어요'],
  ])
  await act(() => vi.advanceTimersByTimeAsync(9999))
  expect(closes()).toBe(0)
  await act(() => vi.advanceTimersByTimeAsync(1))
  expect(closes()).toBe(1)
})

test.each(['.tip-text', '.tip-icon', '.tip-ok'])('a click on %s closes the tip at once', (part) => {
  const { container } = render(<TipView />)
  fireEvent.click(container.querySelector(part)!)
  expect(closes()).toBe(1)
})

test('without a text the tip is empty, and its timer goes with the view', async () => {
  delete (window as { __WISPLET_TIP__?: unknown }).__WISPLET_TIP__
  const view = render(<TipView />)
  expect(view.container.querySelector('.tip-text')!.textContent).toBe('')
  view.unmount()
  await vi.advanceTimersByTimeAsync(10_000)
  expect(closes()).toBe(0)
})
