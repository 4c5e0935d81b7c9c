// What the program's processes do while nobody uses it: with the bars on screen, the web engine's
// processes do not keep re-reading their own memory maps (a parse of thousands of mappings with
// many pages open, the largest part of the idle cost), and the always-on-top watchdog reads the
// desktop in a few exchanges with the X server, however many bars there are.

import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import { test } from 'node:test'

import { descendants, makeHome, removeHome, start, stop, waitFor, writeNotesFile } from './lib/program.mjs'

// The web engine's own period for that measurement, with a margin: a process that lives past it
// without opening the file was not measuring itself at that rate.
const ENGINE_DEFAULT_PERIOD_S = 30
const WATCHED_PAST_S = ENGINE_DEFAULT_PERIOD_S + 8

const processName = (pid) => fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim()

/** Seconds since `pid` started (from its start time in /proc, in clock ticks of 1/100 s). */
function ageSeconds(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19])
  const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0])
  return uptime - startTicks / 100
}

/** Follows every file `pid` and its threads open; `end()` resolves with the paths once tracing stopped. */
function traceOpens(pid) {
  const tracer = spawn('strace', ['-f', '-qq', '-e', 'trace=openat', '-e', 'signal=none', '-p', String(pid)], { stdio: ['ignore', 'ignore', 'pipe'] })
  let output = ''
  tracer.stderr.on('data', (d) => { output += d })
  const ended = new Promise((resolve) => tracer.on('exit', resolve))
  return {
    end: async () => {
      tracer.kill('SIGINT')
      await ended
      return [...output.matchAll(/openat\([^,]+, "([^"]*)"/g)].map((m) => m[1])
    },
  }
}

test('with bars shown, the web engine\'s processes do not parse their memory maps at the engine\'s default rate', async () => {
  const home = makeHome()
  const now = Date.now()
  writeNotesFile(home, Array.from({ length: 5 }, (_, i) => ({
    id: `idle-${i}`, body: `note ${i}\nsecond line`, tags: [], pinned: false, deleted: false, createdAt: now - i, updatedAt: now - i,
  })))
  const program = await start(home)
  try {
    const engine = descendants(program.pid).filter((pid) => /^WebKit(WebProces|NetworkPr)/.test(processName(pid)))
    assert.ok(engine.length >= 2, `the web and network processes: ${engine.map(processName)}`)
    const tracers = engine.map((pid) => ({ pid, name: processName(pid), trace: traceOpens(pid) }))
    await waitFor(`every engine process older than ${WATCHED_PAST_S} s`,
      () => engine.every((pid) => ageSeconds(pid) > WATCHED_PAST_S), { timeout: (WATCHED_PAST_S + 30) * 1000, every: 500 })
    for (const { name, trace } of tracers) {
      const opened = await trace.end()
      assert.deepEqual(opened.filter((file) => file.includes('smaps')), [], `${name} read its memory maps`)
    }
  } finally {
    await stop(program)
    removeHome(home)
  }
})

/** The inodes of this network namespace's sockets bound to an X server's address. */
function xServerSockets() {
  return new Set(fs.readFileSync('/proc/net/unix', 'utf8').split('\n').slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields[7]?.includes('.X11-unix/'))
    .map((fields) => fields[6]))
}

/**
 * The writes of `pid` and its threads to the X server while `during` runs. Each exchange with the
 * server that waits for an answer starts with one: the requests before it go out together.
 */
async function xServerWrites(pid, during) {
  const tracer = spawn('strace', ['-f', '-yy', '-e', 'trace=write,writev,sendmsg', '-e', 'signal=none', '-p', String(pid)], { stdio: ['ignore', 'ignore', 'pipe'] })
  let output = ''
  tracer.stderr.on('data', (d) => { output += d })
  const ended = new Promise((resolve) => tracer.on('exit', resolve))
  await waitFor('the tracer attached to every thread', () => /attached with \d+ threads/.test(output))
  await during()
  tracer.kill('SIGINT')
  await ended
  const server = xServerSockets()
  // "writev(13<UNIX-STREAM:[own->peer]>, ...": the peer is the server's end of the connection.
  return [...output.matchAll(/\b(?:write|writev|sendmsg)\(\d+<UNIX-STREAM:\[\d+->(\d+)\]>/g)]
    .filter((m) => server.has(m[1])).length
}

test('a watchdog cycle talks to the X server a few times, not a few times for every bar', async () => {
  const bars = 24
  const home = makeHome()
  const now = Date.now()
  writeNotesFile(home, Array.from({ length: bars }, (_, i) => ({
    id: `watch-${i}`, body: `note ${i}\nsecond line`, tags: [], pinned: false, deleted: false, createdAt: now - i, updatedAt: now - i,
  })))
  const program = await start(home)
  try {
    const auto = program.automation
    await waitFor(`${bars} bars on screen`, async () => (await auto.shown()).filter((label) => label.startsWith('note-')).length >= bars,
      { timeout: 120000, every: 100 })
    // The automation's answer comes after the cycle: it runs on the UI thread that answers.
    const writes = await xServerWrites(program.pid, () => auto.request('watchdog'))
    assert.ok(writes > 0, 'the cycle read the desktop from the X server')
    assert.ok(writes < bars, `${writes} writes to the X server for ${bars} bars`)
  } finally {
    await stop(program)
    removeHome(home)
  }
})
