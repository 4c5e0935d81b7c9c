// A stand-in for the shell's injected bridge, for unit tests. It records every call, answers
// commands from handlers that a test sets, and delivers events the way the shell does: only for
// events the page listens to, and "emit" back to this window too.
//
//   const shell = installFakeIpc('note-a')
//   shell.answer('load_notes', () => [note])
//   shell.fail('save_notes', 'disk full')
//   shell.send('notes-changed')
//   expect(shell.argsOf('save_notes')).toEqual([{ notes: [...] }])
//   uninstallFakeIpc()

import { connectBridgeForTesting, type WispletIpc } from '../bridge'

export interface RecordedCall {
  cmd: string
  args: Record<string, unknown> | undefined
}

/** Answers a command: return a value (or a promise of one); throw to reject with that value. */
export type CommandHandler = (args: Record<string, unknown> | undefined) => unknown

export class FakeIpc implements WispletIpc {
  readonly label: string
  /** Every command the page invoked, in order, event commands included. */
  readonly calls: RecordedCall[] = []
  private readonly handlers = new Map<string, CommandHandler>()
  private readonly listeners = new Map<number, string>()
  private nextListenerId = 1

  constructor(label: string) {
    this.label = label
  }

  // The bridge replaces this with its dispatcher when it connects.
  deliver(_event: string, _payload: unknown): void {}

  invoke(cmd: string, args?: object): Promise<unknown> {
    const recorded = args as Record<string, unknown> | undefined
    this.calls.push({ cmd, args: recorded })
    return new Promise((resolve, reject) => {
      try {
        resolve(this.answerCall(cmd, recorded))
      } catch (err) {
        reject(err)
      }
    })
  }

  /** Sets how a command is answered from now on. Unset commands answer null. */
  answer(cmd: string, handler: CommandHandler): this {
    this.handlers.set(cmd, handler)
    return this
  }

  /** Makes a command reject with `message`, as the shell rejects with its error text. */
  fail(cmd: string, message: string): this {
    return this.answer(cmd, () => {
      throw message
    })
  }

  /** Delivers an event from the shell, if the page listens to it. */
  send(event: string, payload: unknown = null): void {
    if (this.isListening(event)) this.deliver(event, payload)
  }

  isListening(event: string): boolean {
    return [...this.listeners.values()].includes(event)
  }

  callsTo(cmd: string): RecordedCall[] {
    return this.calls.filter((call) => call.cmd === cmd)
  }

  argsOf(cmd: string): Array<Record<string, unknown> | undefined> {
    return this.callsTo(cmd).map((call) => call.args)
  }

  /** Events this page emitted (to all windows or to one), in order. */
  emitted(): Array<{ event: string; payload: unknown; target?: string }> {
    return this.calls
      .filter((call) => call.cmd === 'plugin:event|emit' || call.cmd === 'plugin:event|emit_to')
      .map((call) => ({
        event: call.args?.event as string,
        payload: call.args?.payload,
        ...(call.args?.target !== undefined ? { target: call.args.target as string } : {}),
      }))
  }

  clearCalls(): void {
    this.calls.length = 0
  }

  private addListener(event: string): number {
    const id = this.nextListenerId++
    this.listeners.set(id, event)
    return id
  }

  private answerCall(cmd: string, args: Record<string, unknown> | undefined): unknown {
    const handler = this.handlers.get(cmd)
    if (handler) return handler(args)
    switch (cmd) {
      case 'plugin:event|listen': {
        // One event, or several in one call: an id each, in their order.
        if (Array.isArray(args?.events)) return args.events.map((event) => this.addListener(String(event)))
        return this.addListener(String(args?.event))
      }
      case 'plugin:event|unlisten':
        this.listeners.delete(Number(args?.eventId))
        return null
      case 'plugin:event|emit':
        // Like the shell, an emit reaches every window, the sender included; delivered after the
        // answer so that the page sees its own call settle first.
        queueMicrotask(() => this.send(String(args?.event), args?.payload ?? null))
        return null
      case 'plugin:event|emit_to':
        if (args?.target === this.label) {
          queueMicrotask(() => this.send(String(args?.event), args?.payload ?? null))
        }
        return null
      default:
        return null
    }
  }
}

/** Puts a fake shell into the page and makes the bridge take it as a desktop window's. */
export function installFakeIpc(label = 'library'): FakeIpc {
  const fake = new FakeIpc(label)
  window.__WISPLET_IPC__ = fake
  connectBridgeForTesting(fake)
  return fake
}

/** Back to a plain browser page. */
export function uninstallFakeIpc(): void {
  delete window.__WISPLET_IPC__
  connectBridgeForTesting(undefined)
}
