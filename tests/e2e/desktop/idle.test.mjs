// What the program's processes do while nobody uses it: with the bars on screen, the web engine's
// processes do not keep re-reading their own memory maps (a parse of thousands of mappings with
// many pages open, the largest part of the idle cost).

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
