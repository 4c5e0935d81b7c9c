// Runs the StatusNotifierWatcher stand-in (status_notifier_watcher.py) on the test session bus and
// talks to it: it reports the items that register and acts on them as a panel would.

import { spawn } from 'node:child_process'
import path from 'node:path'
import readline from 'node:readline'
import { fileURLToPath } from 'node:url'

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), 'status_notifier_watcher.py')

export class StatusNotifierWatcher {
  #child
  #nextId = 1
  #pending = new Map()
  #events = []
  #eventWaiters = []

  constructor() {
    // Debian's own interpreter: python3-gi is installed for it, whatever else is first on PATH.
    this.#child = spawn('/usr/bin/python3', [script], { stdio: ['pipe', 'pipe', 'inherit'] })
    this.exited = new Promise((resolve) => this.#child.on('exit', resolve))
    readline.createInterface({ input: this.#child.stdout }).on('line', (line) => this.#read(JSON.parse(line)))
  }

  /** A watcher that owns its bus name. */
  static async start() {
    const watcher = new StatusNotifierWatcher()
    await watcher.nextEvent('ready')
    return watcher
  }

  #read(message) {
    if (message.event) {
      this.#events.push(message)
      this.#eventWaiters = this.#eventWaiters.filter((waiter) => !waiter())
      return
    }
    const waiting = this.#pending.get(message.id)
    if (!waiting) return
    this.#pending.delete(message.id)
    if ('error' in message) waiting.reject(new Error(message.error))
    else waiting.resolve(message.result)
  }

  /** The first event of this kind, when it has come (or once it comes). */
  nextEvent(kind) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.#events.find((e) => e.event === kind)
        if (found) resolve(found)
        return Boolean(found)
      }
      if (check()) return
      this.#eventWaiters.push(check)
      this.exited.then(() => reject(new Error(`the watcher ended before "${kind}"`)))
    })
  }

  request(op, args = {}) {
    const id = this.#nextId++
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject })
      this.#child.stdin.write(JSON.stringify({ id, op, ...args }) + '\n')
    })
  }

  property(prop) { return this.request('get', { prop }) }
  layout() { return this.request('layout') }
  activate() { return this.request('activate') }
  click(label) { return this.request('click', { label }) }

  /** Ends the stand-in (closing its input ends its loop) and waits for it. */
  async stop() {
    this.#child.stdin.end()
    await this.exited
  }
}
