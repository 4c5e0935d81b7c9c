// The real program under faults that users meet: a second launch while the first is stopped (one
// writer per data directory), notes files that cannot be read (the user is told where), calls that
// overlap, and what the files on disk may be (their modes, links kept).

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import {
  connect, invoke, isRunning, launch, makeHome, placedBar, removeHome, start, stop, waitFor, waitForPage,
} from './lib/program.mjs'

const modeOf = (file) => fs.statSync(file).mode & 0o777

/** Whether another process holds the data directory's writer lock (flock(1) cannot take it). */
function writerLockHeld(home) {
  try {
    execFileSync('flock', ['--nonblock', path.join(home.appData, 'lock'), 'true'])
    return false
  } catch {
    return true
  }
}

function hasSocketOpen(pid) {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try { return fs.readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith('socket:') } catch { return false }
    })
  } catch {
    return false
  }
}

const note = (id, updatedAt, body) => ({ id, body, tags: [], pinned: false, deleted: false, createdAt: 1, updatedAt })

test('a launch while the running instance is stopped never writes beside it', { timeout: 120000 }, async () => {
  const home = makeHome()
  const first = await start(home)
  let second
  try {
    const saved = await invoke(first.automation, 'sync', 'save_notes', { notes: [note('before-stop', 1, 'one')] })
    assert.ok(saved.ok, JSON.stringify(saved))
    process.kill(first.pid, 'SIGSTOP')
    second = launch(home)
    // The second launch has reached the stopped instance's socket and waits for an answer.
    await waitFor('the second launch to connect', () => hasSocketOpen(second.pid))
    assert.ok(isRunning(second.pid), 'the second launch waits instead of running beside the first')
    assert.ok(writerLockHeld(home))
    process.kill(first.pid, 'SIGCONT')
    const end = await second.exited
    assert.deepEqual(end, { code: 0, signal: null }, second.output())
    await waitFor('the library window of the first instance', async () =>
      (await first.automation.windows()).some((w) => w.label === 'library' && w.visible))
    const again = await invoke(first.automation, 'sync', 'save_notes', { notes: [note('after-resume', 1, 'two')] })
    assert.ok(again.ok, JSON.stringify(again))
    const stored = JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8'))
    assert.deepEqual(stored.map((n) => n.id).filter((id) => id === 'before-stop' || id === 'after-resume'),
      ['before-stop', 'after-resume'])
  } finally {
    try { process.kill(first.pid, 'SIGCONT') } catch {}
    if (second && isRunning(second.pid)) second.child.kill('SIGKILL')
    await stop(first)
    removeHome(home)
  }
})

// Whatever keeps "notes.json" from being read, the file stays as it is, no bar or welcome note
// is made, and the library window opens at once; the error the page gets names the file.
test('a notes file that cannot be read is left alone and the library tells where it is', { timeout: 120000 }, async () => {
  const cases = [
    ['a FIFO', (file) => execFileSync('mkfifo', [file]), 'not a regular file'],
    ['a link to a device', (file) => fs.symlinkSync('/dev/zero', file), 'not a regular file'],
    ['a link into a folder not mounted', (file) => fs.symlinkSync('/nonexistent/mount/notes.json', file),
      'it is a link to /nonexistent/mount/notes.json'],
    ['text that is not JSON', (file) => fs.writeFileSync(file, '[{"id": "a",'), 'notes.json is unreadable: '],
  ]
  for (const [what, make, reason] of cases) {
    const home = makeHome()
    fs.mkdirSync(home.appData, { recursive: true })
    const file = path.join(home.appData, 'notes.json')
    make(file)
    const before = fs.lstatSync(file)
    const program = launch(home)
    let automation
    try {
      automation = await connect(home)
      await waitForPage(automation, 'library')
      const loaded = await invoke(automation, 'library', 'load_notes')
      assert.equal(loaded.ok, false, what)
      assert.ok(loaded.error.includes(reason), `${what}: ${loaded.error}`)
      assert.ok(loaded.error.includes(file), `${what}: the error names the file: ${loaded.error}`)
      // The tray still works: a new note cannot be stored, and the library comes forward instead.
      // The page goes with its window, so the call may get no answer.
      await invoke(automation, 'library', 'plugin:window|close').catch(() => {})
      await waitFor('the library to close', async () => !(await automation.windows()).some((w) => w.label === 'library'))
      await automation.tray('new')
      await waitForPage(automation, 'library')
      const windows = await automation.windows()
      assert.equal(windows.some((w) => w.label.startsWith('note-')), false, what)
      const after = fs.lstatSync(file)
      assert.deepEqual([after.ino, after.mode, after.size], [before.ino, before.mode, before.size], what)
      program.automation = automation
    } finally {
      program.automation = automation
      await stop(program)
      removeHome(home)
    }
  }
})

test('overlapping opens leave one window each, and the files are private to the user', { timeout: 120000 }, async () => {
  const home = makeHome()
  // The notes live in a synced folder, reached through a link that must stay one.
  const synced = path.join(home.root, 'synced')
  fs.mkdirSync(synced)
  fs.mkdirSync(home.appData, { recursive: true, mode: 0o700 })
  fs.writeFileSync(path.join(synced, 'notes.json'), JSON.stringify([note('linked', 1, 'in the synced folder')]))
  fs.chmodSync(path.join(synced, 'notes.json'), 0o640)
  fs.symlinkSync(path.join(synced, 'notes.json'), path.join(home.appData, 'notes.json'))
  const program = await start(home)
  try {
    const auto = program.automation
    const answers = await auto.eval('sync', `
      const ipc = window.__WISPLET_IPC__
      const calls = [1, 2, 3, 4].flatMap(() => [ipc.invoke('open_settings'), ipc.invoke('open_library')])
      return (await Promise.allSettled(calls)).map((a) => a.status)`)
    assert.deepEqual(answers, Array(8).fill('fulfilled'))
    await waitForPage(auto, 'settings')
    await waitForPage(auto, 'library')
    const labels = (await auto.windows()).map((w) => w.label)
    assert.equal(labels.filter((l) => l === 'settings').length, 1)
    assert.equal(labels.filter((l) => l === 'library').length, 1)
    assert.ok(isRunning(program.pid), 'no restart: the same process runs')

    const saved = await invoke(auto, 'sync', 'save_notes', { notes: [note('linked', 2, 'saved through the link')] })
    assert.ok(saved.ok, JSON.stringify(saved))
    await invoke(auto, 'sync', 'save_settings', { settings: { snap: true } })
    assert.ok(fs.lstatSync(path.join(home.appData, 'notes.json')).isSymbolicLink())
    const linked = JSON.parse(fs.readFileSync(path.join(synced, 'notes.json'), 'utf8'))
    assert.equal(linked.find((n) => n.id === 'linked').body, 'saved through the link')
    assert.equal(modeOf(path.join(synced, 'notes.json')), 0o640, 'a replaced file keeps its mode')
    assert.equal(modeOf(path.join(home.appData, 'settings.json')), 0o600)
    assert.equal(modeOf(path.join(home.appData, 'webview')), 0o700)
    assert.equal(modeOf(path.join(home.cache, 'app.wisplet.desktop')), 0o700)
    assert.deepEqual(fs.readdirSync(synced), ['notes.json'], 'no temporary file left beside the target')
  } finally {
    await stop(program)
    removeHome(home)
  }
})

/** The X window of a program window: by its title alone, or, for bars, by title and position. */
function xWindowOf(pid, title, at = null) {
  const ids = execFileSync('xdotool', ['search', '--pid', String(pid)], { encoding: 'utf8' })
    .trim().split('\n').filter(Boolean)
    .filter((id) => execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim() === title)
  if (!at) return ids.length === 1 ? ids[0] : null
  return ids.find((id) => {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' })
    const value = (key) => Number(geometry.match(new RegExp(`${key}=(-?\\d+)`))[1])
    return value('X') === at.x && value('Y') === at.y
  }) ?? null
}

test('a window destroyed from outside is gone for the program and is built again on the next ask', async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    const auto = program.automation
    const bar = await placedBar(auto)
    const id = bar.label.slice('note-'.length)
    const cases = [
      { label: 'library', title: 'Wisplet — 전체 노트', open: () => auto.tray('library') },
      { label: 'settings', title: 'Wisplet 설정', open: () => auto.tray('settings') },
      // The library's show button: the bar of a note without one is built.
      { label: bar.label, title: 'Wisplet', at: bar, open: () => invoke(auto, 'library', 'show_note', { id }) },
    ]
    for (const { label, open } of cases.slice(0, 2)) {
      await open()
      await waitForPage(auto, label)
    }
    for (const { label, title, at, open } of cases) {
      const xid = await waitFor(`the X window of ${label}`, () => xWindowOf(program.pid, title, at))
      execFileSync('xdotool', ['windowclose', xid])
      await waitFor(`${label} gone for the program`, async () => !(await auto.windows()).some((w) => w.label === label))
      const answer = await open()
      if (answer && 'ok' in answer) assert.ok(answer.ok, answer.error)
      await waitFor(`${label} shown again`, async () => (await auto.windows()).some((w) => w.label === label && w.visible))
      await waitForPage(auto, label)
    }
    assert.doesNotMatch(program.output(), /invalid unclassed pointer|Gtk-CRITICAL|GLib-GObject-CRITICAL/)
  } finally {
    await stop(program)
    removeHome(home)
  }
})
