// A client of the program's test-only automation socket (WISPLET_AUTOMATION): one JSON request
// per line, one JSON answer per line with the same id.

import net from 'node:net'

export class Automation {
  #socket
  #buffer = ''
  #nextId = 1
  #pending = new Map()

  constructor(socket) {
    this.#socket = socket
    socket.setEncoding('utf8')
    socket.on('data', (chunk) => this.#read(chunk))
    socket.on('close', () => {
      for (const { reject } of this.#pending.values()) reject(new Error('automation socket closed'))
      this.#pending.clear()
    })
    socket.on('error', () => {})
  }

  static connect(path) {
    return new Promise((resolve, reject) => {
      const socket = net.createConnection(path)
      socket.once('connect', () => resolve(new Automation(socket)))
      socket.once('error', reject)
    })
  }

  #read(chunk) {
    this.#buffer += chunk
    let end
    while ((end = this.#buffer.indexOf('\n')) >= 0) {
      const line = this.#buffer.slice(0, end)
      this.#buffer = this.#buffer.slice(end + 1)
      const answer = JSON.parse(line)
      const waiting = this.#pending.get(answer.id)
      if (!waiting) continue
      this.#pending.delete(answer.id)
      if ('error' in answer) waiting.reject(new Error(String(answer.error)))
      else waiting.resolve(answer.result)
    }
  }

  request(op, fields = {}) {
    const id = this.#nextId++
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject })
      this.#socket.write(JSON.stringify({ id, op, ...fields }) + '\n')
    })
  }

  windows() { return this.request('windows') }
  /** Labels of the windows on screen, without their geometry. */
  shown() { return this.request('shown') }
  monitors() { return this.request('monitors') }
  /** Runs `script` as the body of an async function in the page of window `label`. */
  eval(label, script) { return this.request('eval', { label, script }) }
  tray(item) { return this.request('tray', { item }) }
  trayClick() { return this.request('tray-click') }
  navigate(label, url) { return this.request('navigate', { label, url }) }

  close() { this.#socket.destroy() }
}
