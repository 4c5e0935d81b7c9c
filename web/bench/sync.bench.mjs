// Benchmark of the sync engine against the service stand-in on a real PostgreSQL, with the
// official client: the first sync of 10,000 notes, a sync after one edit among 10,000 notes, and
// a fresh device's pull of 1,000, 10,000 and 50,000 rows. Each sync is split into loading the
// notes, the service calls and saving; the notes live as JSON text, the way browser storage
// holds them. Prints its figures.
//
//   node web/bench/sync.bench.mjs
import { fileURLToPath } from 'node:url'
import { performance } from 'node:perf_hooks'
import { createServer } from 'vite'
import { createClient } from '@supabase/supabase-js'
import ws from 'ws'

import { ROOMY_LIMITS, startStandIn } from '../../service/standin/launch.mjs'

const server = await createServer({
  root: fileURLToPath(new URL('..', import.meta.url)),
  configFile: false,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false, ws: false },
  appType: 'custom',
})
const { SyncEngine } = await server.ssrLoadModule('/sync/SyncEngine.ts')
const { supabaseSyncService } = await server.ssrLoadModule('/sync/supabase-service.ts')
const { SyncStorage } = await server.ssrLoadModule('/sync/sync-storage.ts')
const { mergeById } = await server.ssrLoadModule('/core/note-merge.ts')
await server.close()

const KEY = 'wisplet-bench-publishable-key'
const service = await startStandIn({ port: 0, publishableKey: KEY, autoConfirm: true, ...ROOMY_LIMITS })

/** Times spent in each part of a sync, and what went over the wire. */
function meter() {
  return { loadMs: 0, loads: 0, saveMs: 0, saves: 0, callMs: 0, calls: 0, bytesSent: 0, bytesReceived: 0 }
}

/** A client whose requests are counted and timed into `m`. */
function meteredClient(m) {
  const fetch = async (input, init) => {
    const started = performance.now()
    const body = typeof init?.body === 'string' ? init.body : ''
    m.calls++
    m.bytesSent += Buffer.byteLength(String(input)) + Buffer.byteLength(body)
    const answer = await globalThis.fetch(input, init)
    const text = await answer.arrayBuffer()
    m.bytesReceived += text.byteLength
    m.callMs += performance.now() - started
    const empty = answer.status === 204 || answer.status === 304
    return new Response(empty ? null : text, { status: answer.status, statusText: answer.statusText, headers: answer.headers })
  }
  return createClient(service.url, KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: ws },
    global: { fetch },
  })
}

/** The notes as browser storage keeps them: one JSON text, parsed on every load. */
function jsonNotes(m, initial = []) {
  let text = JSON.stringify(initial)
  return {
    fetchNotes: async () => {
      const started = performance.now()
      const notes = JSON.parse(text)
      m.loads++
      m.loadMs += performance.now() - started
      return notes
    },
    storeNotes: async (notes) => {
      const started = performance.now()
      text = JSON.stringify(mergeById(JSON.parse(text), notes))
      m.saves++
      m.saveMs += performance.now() - started
    },
    dropNotes: async () => {},
    watchNotes: () => () => {},
    edit(id, patch) {
      const notes = JSON.parse(text)
      const at = notes.findIndex((n) => n.id === id)
      notes[at] = { ...notes[at], ...patch }
      text = JSON.stringify(notes)
    },
    count: () => JSON.parse(text).length,
  }
}

function memoryStorage() {
  const map = new Map()
  return new SyncStorage(() => ({
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => map.set(key, String(value)),
    removeItem: (key) => map.delete(key),
  }))
}

function makeNotes(count, prefix) {
  const now = Date.now()
  return Array.from({ length: count }, (_, i) => ({
    id: `${prefix}-${String(i).padStart(6, '0')}`,
    body: `메모 ${i}\n둘째 줄 ${i}\n셋째 줄`,
    html: `<p>메모 ${i}</p><p>둘째 줄 ${i}</p><p>셋째 줄</p>`,
    tags: i % 3 === 0 ? ['업무'] : [],
    pinned: false,
    deleted: false,
    createdAt: now - count + i,
    updatedAt: now - count + i,
  }))
}

let users = 0
/** A device: an engine signed in as `email` (a new account unless given). */
async function device(email, notes, m) {
  const client = meteredClient(m)
  if (!email) {
    email = `bench-${++users}@example.test`
    const { error } = await client.auth.signUp({ email, password: 'bench-password' })
    if (error) throw error
  } else {
    const { error } = await client.auth.signInWithPassword({ email, password: 'bench-password' })
    if (error) throw error
  }
  const base = supabaseSyncService(client)
  const { data } = await client.auth.getSession()
  const engine = new SyncEngine({
    // The session is read once; the bench needs neither its changes nor realtime.
    service: { ...base, currentSession: async () => data.session, onSessionChange: () => () => {}, watchRows: () => () => {} },
    notes,
    storage: memoryStorage(),
    connectivity: { isOnline: () => true, onOnline: () => {}, onOffline: () => {} },
    confirmationUrl: '',
    googleSignIn: async () => {},
  })
  return { engine, email, client }
}

/** Runs one sync through `engine` with the meter reset; answers its figures. */
async function timedSync(engine, m) {
  Object.assign(m, meter())
  const started = performance.now()
  await engine.syncNow()
  const totalMs = performance.now() - started
  if (engine.status.state !== 'idle') throw new Error(`the sync ended in ${engine.status.state}: ${engine.status.error}`)
  return { totalMs, ...m }
}

/** A signed-in engine that has run its first sync (started from `start`). */
async function started(email, notes, m) {
  const d = await device(email, notes, m)
  // start() runs the first sync; wait for it to end.
  await d.engine.start()
  while (d.engine.status.state === 'syncing' || d.engine.status.lastSync === null) {
    if (d.engine.status.state === 'error') throw new Error(d.engine.status.error)
    await new Promise((resolve) => setImmediate(resolve))
  }
  return d
}

const ms = (value) => `${value.toFixed(0)} ms`
const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`
function report(title, r) {
  console.log(`${title}: ${ms(r.totalMs)} total — loading ${ms(r.loadMs)} (${r.loads}×), calls ${ms(r.callMs)} ` +
    `(${r.calls}), saving ${ms(r.saveMs)} (${r.saves}×); sent ${kib(r.bytesSent)}, received ${kib(r.bytesReceived)}`)
}

try {
  // 1. First sync of 10,000 notes, timed from the start of the engine's first sync.
  {
    const m = meter()
    const notes = jsonNotes(m, makeNotes(10_000, 'first'))
    const d = await device(null, notes, m)
    Object.assign(m, meter())
    const startedAt = performance.now()
    await d.engine.start()
    while (d.engine.status.lastSync === null) {
      if (d.engine.status.state === 'error') throw new Error(d.engine.status.error)
      await new Promise((resolve) => setImmediate(resolve))
    }
    report('first sync of 10,000 notes', { totalMs: performance.now() - startedAt, ...m })

    // 2. One edit among the 10,000, then a sync. A pull from the stored cursor reads back 5 s
    // before it, so the first sync after the bulk write reads every row of that write's last 5 s
    // again, however late it comes. Once the cursor sits on a row written more than 5 s after
    // the bulk, an edit costs its own row.
    await new Promise((resolve) => setTimeout(resolve, 7000))
    notes.edit('first-004242', { body: '고친 메모', updatedAt: Date.now() })
    report('sync after one edit among 10,000 notes, the first after the bulk write', await timedSync(d.engine, m))
    notes.edit('first-004243', { body: '또 고친 메모', updatedAt: Date.now() })
    report('sync after one edit among 10,000 notes, any later one', await timedSync(d.engine, m))
    report('sync with nothing changed among 10,000 notes', await timedSync(d.engine, m))
  }

  // 3. A fresh device pulls n rows that another device pushed.
  const perRow = []
  for (const n of [1_000, 10_000, 50_000]) {
    const writerMeter = meter()
    const writer = await started(null, jsonNotes(writerMeter, makeNotes(n, `pull${n}`)), writerMeter)
    const m = meter()
    const reader = await device(writer.email, jsonNotes(m), m)
    Object.assign(m, meter())
    const startedAt = performance.now()
    await reader.engine.start()
    while (reader.engine.status.lastSync === null) {
      if (reader.engine.status.state === 'error') throw new Error(reader.engine.status.error)
      await new Promise((resolve) => setImmediate(resolve))
    }
    const r = { totalMs: performance.now() - startedAt, ...m }
    report(`pull of ${n.toLocaleString('en')} rows on a fresh device`, r)
    perRow.push([n, r.totalMs / n, r.callMs / n, (r.loadMs + r.saveMs) / n])
  }
  console.log('pull cost per row (total / calls / local loading and saving):')
  for (const [n, total, calls, local] of perRow) {
    console.log(`  ${String(n).padStart(6)} rows: ${(total * 1000).toFixed(0)} µs / ${(calls * 1000).toFixed(0)} µs / ${(local * 1000).toFixed(0)} µs`)
  }
} catch (failure) {
  console.error(failure)
  process.exitCode = 1
} finally {
  await service.stop()
}
// The engines' 60 s timers would keep the process alive.
process.exit()
