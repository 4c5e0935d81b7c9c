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

describe('page tasks', () => {
  it('run queued callbacks in order, each after the code that queued them, with their arguments', async () => {
    const page = pageWindow()
    installPageTasks(page as unknown as globalThis.Window)
    const ran: string[] = []
    let lastRan!: () => void
    const done = new Promise<void>((resolve) => (lastRan = resolve))
    page.setImmediate((name) => ran.push(String(name)), 'first')
    const cleared = page.setImmediate(() => ran.push('cleared'))
    page.setImmediate(() => {
      ran.push('second')
      page.setImmediate(() => {
        ran.push('queued by a task')
        lastRan()
      })
    })
    page.clearImmediate(cleared)
    ran.push('sync')
    await done
    expect(ran).toEqual(['sync', 'first', 'second', 'queued by a task'])
  })

  it("keep their messages from the page's own listeners and let the page's messages through", async () => {
    const page = pageWindow()
    installPageTasks(page as unknown as globalThis.Window)
    const seen: unknown[] = []
    let ownArrived!: () => void
    const arrived = new Promise<void>((resolve) => (ownArrived = resolve))
    page.addEventListener('message', (event) => {
      seen.push((event as unknown as MessageEvent).data)
      ownArrived()
    })
    const taskRan = new Promise<void>((resolve) => page.setImmediate(() => resolve()))
    page.postMessage('the page’s own', '*')
    await Promise.all([taskRan, arrived])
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
