// Tasks queued behind the page's other work through a message the window posts to itself.
//
// WebKit carries a MessageChannel's messages through its network process, so every hop costs a
// round trip between processes (1–5 ms on an idle machine, 15 ms and more under load) where a
// browser that keeps the channel in the page takes none. React's scheduler yields through such a
// channel after every render it schedules and for every batch of effects, unless the page has
// `setImmediate`; a message a window posts to itself stays in the page and runs as the next task.

const TASK_MARK = 'wisplet:page-task'

type Task = () => void

interface ImmediateTarget {
  setImmediate?: (callback: (...args: unknown[]) => void, ...args: unknown[]) => number
  clearImmediate?: (id: number) => void
}

/**
 * Gives `target` a `setImmediate` (and `clearImmediate`) that run callbacks in the order queued,
 * each as a task of its own. A `setImmediate` the page already has is left alone.
 */
export function installPageTasks(target: Window): void {
  const immediate = target as unknown as ImmediateTarget
  if (typeof immediate.setImmediate === 'function') return
  const queued = new Map<number, Task>()
  let lastId = 0
  target.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== target || event.data !== TASK_MARK) return
    // Ours alone: no other listener of the page's messages sees it.
    event.stopImmediatePropagation()
    const next = queued.entries().next()
    if (next.done) return
    const [id, task] = next.value
    queued.delete(id)
    task()
  })
  immediate.setImmediate = (callback, ...args) => {
    const id = ++lastId
    queued.set(id, () => callback(...args))
    target.postMessage(TASK_MARK, '*')
    return id
  }
  // A cleared task's message still comes and then runs the next one queued, if any, early: the
  // order of the rest is kept and none runs twice.
  immediate.clearImmediate = (id) => {
    queued.delete(id)
  }
}
