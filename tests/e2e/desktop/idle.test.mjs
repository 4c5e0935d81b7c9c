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
 * The writes of the shell's UI thread to the X server while it runs one watchdog cycle: from the
 * automation's request arriving to its answer going out. The cycle runs on that thread in between,
 * so what the bars draw meanwhile cannot fall inside; each exchange with the server that waits for
 * an answer starts with such a write, the requests before it going out together.
 */
async function xServerWritesOfCycle(program) {
  const tracer = spawn('strace', ['-f', '-yy', '-s', '64', '-e', 'trace=read,recvfrom,write,writev,sendmsg,sendto', '-e', 'signal=none',
    '-p', String(program.pid)], { stdio: ['ignore', 'ignore', 'pipe'] })
  let output = ''
  tracer.stderr.on('data', (d) => { output += d })
  const ended = new Promise((resolve) => tracer.on('exit', resolve))
  await waitFor('the tracer attached to every thread', () => /attached with \d+ threads/.test(output))
  await program.automation.request('watchdog')
  tracer.kill('SIGINT')
  await ended
  const lines = output.split('\n')
  const asked = lines.findIndex((line) => line.includes('\\"op\\":\\"watchdog\\"'))
  const uiThread = new RegExp(`^\\[pid +${program.pid}\\] `)
  const answered = lines.findIndex((line, i) => i > asked && uiThread.test(line) && /\b(sendto|write|sendmsg)\(\d+<.*?>, "\{\\"id\\"/.test(line))
  assert.ok(asked >= 0 && answered > asked, 'the request and its answer in the trace')
  const server = xServerSockets()
  // "writev(13<UNIX-STREAM:[own->peer]>, ...": the peer is the server's end of the connection.
  return lines.slice(asked, answered).filter((line) => {
    const write = uiThread.test(line) && line.match(/\b(?:write|writev|sendmsg)\(\d+<UNIX-STREAM:\[\d+->(\d+)\]>/)
    return write && server.has(write[1])
  }).length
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
    // The least of a few cycles: a write of GTK's own that came due just before the request and
    // went out ahead of it would count in one of them.
    let writes = Infinity
    for (let cycle = 0; cycle < 3; cycle++) writes = Math.min(writes, await xServerWritesOfCycle(program))
    assert.ok(writes > 0, 'the cycle read the desktop from the X server')
    assert.ok(writes < bars, `${writes} writes to the X server for ${bars} bars`)
  } finally {
    await stop(program)
    removeHome(home)
  }
})
