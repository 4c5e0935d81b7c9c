// Every window reaches the one sync engine through here. In the desktop program the hidden "sync"
// window runs the engine and the other windows talk to it with four events between windows; in a
// plain browser each page runs its own engine and calls it directly.
import { emit, isDesktop, listen } from '../shell/bridge'
import { createPageEngine } from './create-engine'
import { cancelGoogleSignIn } from './google-sign-in'
import { type SyncStatus } from './status'
import { followSyncWindowStatus, SYNC_STATUS_EVENT, SYNC_STATUS_REQUEST_EVENT } from './status-events'
import { errorText, type SyncEngine } from './SyncEngine'

export const SYNC_CMD_EVENT = 'sync-cmd'
export const SYNC_REPLY_EVENT = 'sync-reply'
export { initialSyncStatus, SYNC_STATUS_EVENT, SYNC_STATUS_REQUEST_EVENT } from './status-events'
export const NOT_STARTED_TEXT = '동기화가 시작되지 않았어요.'

export type SyncCommand = 'syncNow' | 'signIn' | 'signUp' | 'signInWithGoogle' | 'cancelGoogleSignIn' | 'signOut'

export interface SyncRequest {
  id: string
  cmd: string
  args: unknown[]
}

export interface SyncReply {
  id: string
  result?: unknown
  error?: string
}

type CommandRunner = (engine: SyncEngine, args: unknown[]) => Promise<unknown>

const commands: Record<SyncCommand, CommandRunner> = {
  syncNow: (engine) => engine.syncNow(),
  signIn: (engine, [email, password]) => engine.signIn(String(email ?? ''), String(password ?? '')),
  signUp: (engine, [email, password]) => engine.signUp(String(email ?? ''), String(password ?? '')),
  signInWithGoogle: (engine) => engine.signInWithGoogle(),
  // Only the desktop flow waits for the provider; a plain browser has left the page by then.
  cancelGoogleSignIn: async () => cancelGoogleSignIn(),
  signOut: (engine) => engine.signOut(),
}

function isCommand(cmd: string): cmd is SyncCommand {
  return Object.prototype.hasOwnProperty.call(commands, cmd)
}

/** Runs one command in the engine; an unknown name fails like any other command. */
export async function runCommand(engine: SyncEngine, cmd: string, args: unknown[]): Promise<unknown> {
  if (!isCommand(cmd)) throw new Error(`unknown sync command "${cmd}"`)
  return commands[cmd](engine, Array.isArray(args) ? args : [])
}

/** The reply to one request, never a rejection. */
export async function replyTo(engine: SyncEngine, request: SyncRequest): Promise<SyncReply> {
  try {
    const result = await runCommand(engine, String(request.cmd), request.args)
    return result === undefined ? { id: request.id } : { id: request.id, result }
  } catch (failure) {
    // An empty text would read as success on the other side.
    return { id: request.id, error: errorText(failure) || `sync command "${request.cmd}" failed` }
  }
}

function report(what: string) {
  return (failure: unknown) => console.error(`sync window: ${what} failed`, failure)
}

/** The "sync" window's page: the program's one engine, answering every other window. */
export async function serveSyncWindow(engine: SyncEngine): Promise<void> {
  engine.subscribe((status) => void emit(SYNC_STATUS_EVENT, status).catch(report('a status')))
  await listen(SYNC_STATUS_REQUEST_EVENT, () => {
    void emit(SYNC_STATUS_EVENT, engine.status).catch(report('a status'))
  })
  await listen<SyncRequest>(SYNC_CMD_EVENT, (request) => {
    if (typeof request !== 'object' || request === null || typeof request.id !== 'string') return
    void replyTo(engine, request).then((reply) => emit(SYNC_REPLY_EVENT, reply)).catch(report('a reply'))
  })
  await engine.start()
}

export function runSyncWindow(): void {
  serveSyncWindow(createPageEngine()).catch(report('start-up'))
}

let pageEngine: SyncEngine | null = null

/** A plain browser's page starts its own engine; a desktop window uses the sync window's. */
export function startPageSync(): void {
  if (isDesktop || pageEngine) return
  pageEngine = createPageEngine()
  pageEngine.start().catch(report('start-up'))
}

/** Tests only: the page engine to use, or none. */
export function setPageEngineForTesting(engine: SyncEngine | null): void {
  pageEngine = engine
}

/** The time in ms, a hyphen and random base-36 digits. */
export function requestId(): string {
  return `${Date.now()}-${Math.random().toString(36).slice(2, 12)}`
}

/** Runs a command in the engine, wherever it lives, and settles with its result or its error. */
export async function callSync(cmd: SyncCommand, ...args: unknown[]): Promise<unknown> {
  if (!isDesktop) {
    if (!pageEngine) throw new Error(NOT_STARTED_TEXT)
    return runCommand(pageEngine, cmd, args)
  }
  const id = requestId()
  let settle!: { resolve: (value: unknown) => void; reject: (reason: unknown) => void }
  const answered = new Promise<unknown>((resolve, reject) => {
    settle = { resolve, reject }
  })
  const stop = await listen<SyncReply>(SYNC_REPLY_EVENT, (reply) => {
    if (reply?.id !== id) return
    stop()
    if (reply.error) settle.reject(new Error(reply.error))
    else settle.resolve(reply.result)
  })
  try {
    await emit(SYNC_CMD_EVENT, { id, cmd, args } satisfies SyncRequest)
  } catch (failure) {
    stop()
    throw failure
  }
  return answered
}

/** Follows the engine's status for a view; returns the function that stops following. */
export function watchSyncStatus(callback: (status: SyncStatus) => void): () => void {
  if (pageEngine && !isDesktop) return pageEngine.subscribe(callback)
  return followSyncWindowStatus(callback)
}

