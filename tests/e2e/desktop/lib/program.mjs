// Starts the real program in a private set of XDG directories and drives it through the
// automation socket. Every launch gets fresh data, config and runtime directories unless it is
// handed an earlier launch's home.

import { spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'

import { Automation } from './automation.mjs'

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..')
export const PROGRAM = process.env.WISPLET_BIN ?? path.join(repo, 'build/bin/wisplet')
export const IDENTIFIER = process.env.WISPLET_IDENTIFIER ?? 'app.wisplet.desktop'

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

/** Polls `probe` until it answers something truthy; throws with `what` after `timeout` ms. */
export async function waitFor(what, probe, { timeout = 15000, every = 100 } = {}) {
  const deadline = Date.now() + timeout
  let last
  for (;;) {
    try {
      const value = await probe()
      if (value) return value
      last = undefined  // only the last try's error says why it is still not there
    } catch (err) {
      last = err
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`)
    await sleep(every)
  }
}

/** A private home: XDG data, config, cache and runtime directories, and the automation path. */
export function makeHome() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'wisplet-home-'))
  const home = {
    root,
    data: path.join(root, 'data'),
    config: path.join(root, 'config'),
    cache: path.join(root, 'cache'),
    runtime: path.join(root, 'run'),
  }
  for (const dir of [home.data, home.config, home.cache]) fs.mkdirSync(dir)
  fs.mkdirSync(home.runtime, { mode: 0o700 })
  home.automation = path.join(home.runtime, 'automation.sock')
  home.appData = path.join(home.data, IDENTIFIER)
  return home
}

/** Writes the notes file of a home before its program starts. */
export function writeNotesFile(home, notes) {
  fs.mkdirSync(home.appData, { recursive: true })
  fs.writeFileSync(path.join(home.appData, 'notes.json'), JSON.stringify(notes))
}

export function removeHome(home) {
  // A helper process of a program that ended (a restart's successor's, say) may still be writing
  // its last cache file: rmSync tries again on a directory that filled up meanwhile.
  fs.rmSync(home.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 })
}

export function environment(home, extra = {}) {
  return {
    ...process.env,
    XDG_DATA_HOME: home.data,
    XDG_CONFIG_HOME: home.config,
    XDG_CACHE_HOME: home.cache,
    XDG_RUNTIME_DIR: home.runtime,
    WISPLET_AUTOMATION: home.automation,
    ...extra,
  }
}

/** Starts the program (or a copy of it); `exited` resolves with {code, signal}. */
export function launch(home, { args = [], extra = {}, program = PROGRAM } = {}) {
  const child = spawn(program, args, { env: environment(home, extra), stdio: ['ignore', 'pipe', 'pipe'] })
  let output = ''
  child.stdout.on('data', (d) => { output += d })
  child.stderr.on('data', (d) => { output += d })
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })))
  return { child, pid: child.pid, exited, output: () => output }
}

/** Connects to the automation socket of a running program once it is there. */
export async function connect(home) {
  return waitFor('the automation socket', async () => {
    if (!fs.existsSync(home.automation)) return null
    return Automation.connect(home.automation)
  })
}

/** A started program with its automation client, after its start-up windows have loaded. */
export async function start(home, options) {
  const program = launch(home, options)
  const early = program.exited.then((end) => {
    throw new Error(`the program ended early (${JSON.stringify(end)}):\n${program.output()}`)
  })
  try {
    program.automation = await Promise.race([connect(home), early])
    await Promise.race([waitForPage(program.automation, 'sync'), early])
  } catch (err) {
    // A program that never got going is not left running behind the failure.
    program.child.kill('SIGKILL')
    program.automation?.close()
    if (err.message.startsWith('the program ended early')) throw err
    throw new Error(`${err.message}\nthe program's output:\n${program.output()}`)
  } finally {
    early.catch(() => {})
  }
  // Known now, while the program runs: once it has gone they would be orphans of another parent.
  program.helpers = descendants(program.pid)
  return program
}

/** Waits until window `label` exists and its page has the bridge. */
export async function waitForPage(automation, label, timeout = 20000) {
  await waitFor(`the page of ${label}`, async () => {
    const windows = await automation.windows()
    if (!windows.some((w) => w.label === label)) return false
    return automation.eval(label, "return document.readyState === 'complete' && typeof window.__WISPLET_IPC__ === 'object'")
  }, { timeout })
}

/**
 * Ends a program that a test left running: tray "quit", then a kill if it lingers. Returns once
 * the program's whole process tree has ended (the web engine's helpers write into the private home
 * until they are gone), so the home can be removed.
 */
export async function stop(program) {
  const tree = new Set([...(program.helpers ?? []), ...descendants(program.pid)])
  if (program.child.exitCode === null && program.child.signalCode === null) {
    try {
      await program.automation?.tray('quit')
    } catch {}
    const ended = await Promise.race([program.exited, sleep(15000).then(() => null)])
    if (!ended) {
      program.child.kill('SIGKILL')
      await program.exited
    }
  }
  program.automation?.close()
  await waitForTree(tree)
}

/** Waits until every process of `pids` has ended; kills those still there after `timeout`. */
export async function waitForTree(pids, timeout = 10000) {
  const deadline = Date.now() + timeout
  for (;;) {
    const alive = [...pids].filter(isRunning)
    if (alive.length === 0) return
    if (Date.now() > deadline) {
      for (const pid of alive) {
        try { process.kill(pid, 'SIGKILL') } catch {}
      }
    }
    await sleep(20)
  }
}

/** Calls a command through the page bridge of `label`; answers {ok, value} or {ok:false, error}. */
export function invoke(automation, label, command, args) {
  const call = JSON.stringify(command)
  const given = args === undefined ? 'undefined' : JSON.stringify(args)
  return automation.eval(label, `
    try { return { ok: true, value: await window.__WISPLET_IPC__.invoke(${call}, ${given}) } }
    catch (e) { return { ok: false, error: e } }`)
}

/** Every process whose parent is `pid`, and theirs, recursively (from /proc). */
export function descendants(pid) {
  const children = new Map()
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8')
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])
      if (!children.has(parent)) children.set(parent, [])
      children.get(parent).push(Number(entry))
    } catch {}
  }
  const found = []
  const queue = [pid]
  while (queue.length) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child)
      queue.push(child)
    }
  }
  return found
}

/** The arguments of a running process, program first. */
export function commandLine(pid) {
  return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').slice(0, -1)
}

export function isRunning(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
    return !/^\S+ \(.*\) Z/.test(stat)
  } catch {
    return false
  }
}

/**
 * Waits until window `label` stands at `where` ({x, y}) and answers it. A window just shown is
 * reported where X last had it until the window manager has placed it, so a first look can be
 * stale; a window that never gets there fails with where it stood instead.
 */
export async function windowAt(automation, label, where, timeout = 10000) {
  let last
  try {
    return await waitFor(`${label} at ${where.x}, ${where.y}`, async () => {
      last = (await automation.windows()).find((w) => w.label === label)
      return last && last.x === where.x && last.y === where.y ? last : null
    }, { timeout })
  } catch (err) {
    throw new Error(`${label} stands at ${last ? `${last.x}, ${last.y}` : 'nowhere'}, not at ${where.x}, ${where.y}`, { cause: err })
  }
}

/**
 * Waits for note bar `label` (or any) to be shown with its page loaded and standing where its page placed it
 * (the page saves that place before it shows the window), so nothing of the page's own placement
 * is still to come; answers its window.
 */
export async function placedBar(automation, label) {
  const bar = await waitFor(label ? `the bar ${label}` : 'a shown bar', async () =>
    (await automation.windows()).find((w) => (label ? w.label === label : w.label.startsWith('note-')) && w.visible))
  await waitForPage(automation, bar.label)
  const key = `wisplet.pos.${bar.label.slice('note-'.length)}`
  const saved = await waitFor('its saved place', async () =>
    JSON.parse((await automation.eval(bar.label, `return localStorage.getItem(${JSON.stringify(key)})`)) ?? 'null'))
  return windowAt(automation, bar.label, saved)
}
