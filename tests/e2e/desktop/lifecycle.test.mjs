// How the real program ends and hands over: tray quit after "flush" reached every page, tray
// restart with its successor and the "reopen" marker, and a second launch handed to the running
// instance. Each test runs the program in a private home.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import { Automation } from './lib/automation.mjs'
import {
  PROGRAM, commandLine, descendants, environment, isRunning, makeHome, removeHome,
  start, stop, waitFor, waitForPage,
} from './lib/program.mjs'
import { startRecorder } from './lib/recorder.mjs'

// Makes every page report "flush" to the recorder, whoever else listens to it there.
async function reportFlushes(auto, recorder) {
  const labels = (await auto.windows()).map((w) => w.label)
  for (const label of labels) {
    await waitForPage(auto, label)
    await auto.eval(label, `
      const ipc = window.__WISPLET_IPC__
      await ipc.invoke('plugin:event|listen', { event: 'flush' })
      const previous = ipc.deliver
      ipc.deliver = function (event, payload) {
        if (event === 'flush') fetch(${JSON.stringify(recorder.origin)} + '/flush?label=' + encodeURIComponent(ipc.label), { mode: 'no-cors' })
        return previous.call(this, event, payload)
      }
      return null`)
  }
  return labels
}

// The program started with the hand-off argument for `pid`, once it exists.
function successorOf(pid) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === pid) continue
    try {
      const args = commandLine(Number(entry))
      if (args[0] === fs.realpathSync(PROGRAM) && args.includes(`--after-exit=${pid}`)) return Number(entry)
    } catch {}
  }
  return null
}

async function killByPid(pid) {
  try { process.kill(pid, 'SIGKILL') } catch {}
  await waitFor(`process ${pid} to end`, () => !isRunning(pid), { timeout: 5000 })
}

test('tray quit sends flush to every page, then ends with exit code 0', async () => {
  const home = makeHome()
  const recorder = await startRecorder()
  const program = await start(home)
  try {
    const labels = await reportFlushes(program.automation, recorder)
    assert.ok(labels.includes('sync') && labels.some((l) => l.startsWith('note-')))
    const helpers = descendants(program.pid)
    assert.ok(helpers.length > 0, 'the web engine runs in helper processes')
    await program.automation.tray('quit')
    const end = await program.exited
    assert.deepEqual(end, { code: 0, signal: null })
    // Quit ends the web engine's helpers before the program itself ends.
    assert.deepEqual(helpers.filter(isRunning), [])
    const flushed = recorder.hits('/flush').map((r) => r.query.label).sort()
    assert.deepEqual(flushed, [...labels].sort())
    assert.equal(fs.existsSync(home.automation), false, 'the automation socket is removed')
  } finally {
    await stop(program)
    await recorder.close()
    removeHome(home)
  }
})

test('tray restart starts a successor with the hand-off argument that obeys the reopen marker once', async () => {
  const home = makeHome()
  const program = await start(home)
  let successor = null
  try {
    // A marker left by an earlier restart is obeyed by the next instance; a plain restart writes none.
    fs.writeFileSync(path.join(home.appData, 'reopen'), 'settings')
    await program.automation.tray('restart')
    const end = await program.exited
    assert.deepEqual(end, { code: 0, signal: null })

    successor = await waitFor('the successor', () => successorOf(program.pid), { timeout: 5000 })
    assert.deepEqual(commandLine(successor).slice(1), [`--after-exit=${program.pid}`])
    assert.equal(fs.readlinkSync(`/proc/${successor}/cwd`), path.dirname(fs.realpathSync(PROGRAM)))

    const auto = await waitFor('the successor\'s automation socket', async () =>
      fs.existsSync(home.automation) ? Automation.connect(home.automation) : null, { timeout: 20000 })
    try {
      await waitFor('the settings window', async () => (await auto.windows()).some((w) => w.label === 'settings'))
      assert.equal(fs.existsSync(path.join(home.appData, 'reopen')), false, 'the marker is used up')
      await auto.tray('quit')
      await waitFor('the successor to end', () => !isRunning(successor), { timeout: 5000 })
    } finally {
      auto.close()
    }
  } finally {
    await stop(program)
    if (successor && isRunning(successor)) await killByPid(successor)
    removeHome(home)
  }
})

test('a second launch hands over to the running instance, which opens the library', async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    assert.equal((await program.automation.windows()).some((w) => w.label === 'library'), false)
    // execFileSync throws unless the second launch exits with code 0 before the time-out.
    execFileSync(PROGRAM, ['--some', 'argument'], { env: environment(home), timeout: 10000 })
    await waitFor('the library window', async () =>
      (await program.automation.windows()).some((w) => w.label === 'library' && w.visible))
    assert.ok(isRunning(program.pid), 'the first instance goes on')
  } finally {
    await stop(program)
    removeHome(home)
  }
})

// Descriptors of a process that are files or devices (sockets, pipes and the like come and go
// with the web engine's own traffic).
function fileDescriptors(pid) {
  return fs.readdirSync(`/proc/${pid}/fd`).map((fd) => {
    try { return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) } catch { return null }
  }).filter((target) => target !== null && target.startsWith('/'))
}

// Waits until every window's page has loaded, so the files a start opens are open.
async function settled(auto) {
  await waitFor('the welcome bar', async () => (await auto.windows()).some((w) => w.label.startsWith('note-')))
  for (const { label } of await auto.windows()) await waitForPage(auto, label)
}

test('twenty restarts in a row leave the program with the descriptors it started with', async () => {
  const home = makeHome()
  const program = await start(home)
  let current = { pid: program.pid, auto: program.automation }
  await settled(program.automation)
  const first = fileDescriptors(program.pid)
  try {
    for (let round = 0; round < 20; round++) {
      const before = current.pid
      await current.auto.tray('restart')
      const pid = await waitFor('the successor', () => successorOf(before), { timeout: 10000 })
      await waitFor(`process ${before} to end`, () => !isRunning(before), { timeout: 20000 })
      if (current.auto !== program.automation) current.auto.close()
      const auto = await waitFor('the successor\'s automation socket', async () =>
        fs.existsSync(home.automation) ? Automation.connect(home.automation) : null, { timeout: 20000 })
      current = { pid, auto }
      await settled(auto)
    }
    const last = fileDescriptors(current.pid)
    // A successor that inherited its predecessor's descriptors had two more /dev/urandom handles
    // per restart. The web engine opens a few files of its own (memory figures) a while after the
    // start, so the whole count is only held to a margin well below what 20 restarts leaked.
    const random = (files) => files.filter((target) => target === '/dev/urandom').length
    assert.ok(random(last) <= random(first) + 2 && last.length <= first.length + 20,
      `after 20 restarts ${last.length} files open, at the start ${first.length}:\n${last.join('\n')}`)
    const tail = [current.pid, ...descendants(current.pid)]
    await current.auto.tray('quit')
    await waitFor('the last instance to end', () => tail.every((pid) => !isRunning(pid)), { timeout: 20000 })
  } finally {
    if (current.auto !== program.automation) current.auto.close()
    if (isRunning(current.pid)) await killByPid(current.pid)
    await stop(program)
    removeHome(home)
  }
})
