import { Window } from 'happy-dom'
import { describe, expect, it } from 'vitest'
import { installPageTasks } from './page-tasks'

interface WithImmediate {
  setImmediate(callback: (...args: unknown[]) => void, ...args: unknown[]): number
  clearImmediate(id: number): void
}

function pageWindow(): Window & WithImmediate {
  const page = new Window() as unknown as Window & Partial<WithImmediate>
  delete page.setImmediate
  delete page.clearImmediate
  return page as Window & WithImmediate
}

const settled = (page: Window) =>
  new Promise<void>((resolve) => page.setTimeout(() => resolve(), 20))

describe('page tasks', () => {
  it('run queued callbacks in order, each after the code that queued them, with their arguments', async () => {
    const page = pageWindow()
    installPageTasks(page as unknown as globalThis.Window)
    const ran: string[] = []
    page.setImmediate((name) => ran.push(String(name)), 'first')
    const cleared = page.setImmediate(() => ran.push('cleared'))
    page.setImmediate(() => {
      ran.push('second')
      page.setImmediate(() => ran.push('queued by a task'))
    })
    page.clearImmediate(cleared)
    ran.push('sync')
    await settled(page)
    expect(ran).toEqual(['sync', 'first', 'second', 'queued by a task'])
  })

  it("keep their messages from the page's own listeners and let the page's messages through", async () => {
    const page = pageWindow()
    installPageTasks(page as unknown as globalThis.Window)
    const seen: unknown[] = []
    page.addEventListener('message', (event) => seen.push((event as unknown as MessageEvent).data))
    page.setImmediate(() => {})
    page.postMessage('the page’s own', '*')
    await settled(page)
    expect(seen).toEqual(['the page’s own'])
  })

  it('leave a setImmediate the page already has', () => {
    const page = new Window() as unknown as Window & WithImmediate
    const own = () => 7
    page.setImmediate = own
    installPageTasks(page as unknown as globalThis.Window)
    expect(page.setImmediate).toBe(own)
  })
})
