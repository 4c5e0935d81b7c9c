// Every way the real program is ended keeps the edit typed just before it: tray quit (also with a
// large notes file, whose save takes longer than any fixed delay), SIGTERM, SIGHUP and SIGINT. The
// text is typed through the X server into a note's editor, and the end follows as soon as the page
// shows it, inside the page's save delay. Afterwards the web engine's helpers are gone too. When
// the X server goes away the pages go with it; the program still ends cleanly with its file whole.

import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import {
  descendants, invoke, isRunning, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage, waitForTree,
} from './lib/program.mjs'

const xdotool = (env, ...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8', env })

function readNotes(home) {
  return JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8'))
}

/** A new note opened in its panel, with the keyboard in its editor. */
async function openEditor(program, env = process.env) {
  const auto = program.automation
  const made = await invoke(auto, 'sync', 'new_note', { tags: [], open: true })
  assert.ok(made.ok, JSON.stringify(made))
  const label = `note-${made.value}`
  await waitForPage(auto, label)
  await waitFor('the editor', () => auto.eval(label, "return !!document.querySelector('.panel .ProseMirror')"))
  const rect = await auto.eval(label, `
    const r = document.querySelector('.panel .ProseMirror').getBoundingClientRect()
    return { x: r.x + 10, y: r.y + 10, scale: window.devicePixelRatio }`)
  const outer = (await auto.windows()).find((w) => w.label === label)
  xdotool(env, 'mousemove', Math.round(outer.x + rect.x * rect.scale), Math.round(outer.y + rect.y * rect.scale))
  xdotool(env, 'click', 1)
  await waitFor('the editor to have the focus', () =>
    auto.eval(label, "return document.activeElement?.classList.contains('ProseMirror') === true"))
  return made.value
}

/**
 * Types `text` into the note `id`, and once the page shows it (the keys have reached the page, the
 * save is still pending) ends the program with `end`; waits for the whole tree to end.
 */
async function typeThenEnd(program, id, text, end, env = process.env, t) {
  const tree = new Set(descendants(program.pid))
  xdotool(env, 'type', '--delay', 15, text)
  await waitFor('the typed text in the page', () => program.automation.eval(`note-${id}`,
    `return document.querySelector('.panel .ProseMirror')?.textContent.includes(${JSON.stringify(text)})`),
    { every: 5 })
  const home = program.home
  if (t && home) t.diagnostic(`already on disk when the end came: ${JSON.stringify(readNotes(home).find((n) => n.id === id)?.body ?? '').includes(text)}`)
  await end()
  const ended = await program.exited
  const helpersLeft = [...tree].filter(isRunning)
  await waitForTree(tree)
  return { ended, helpersLeft }
}

const ends = [
  ['tray quit', (program) => program.automation.tray('quit')],
  ['SIGTERM', (program) => program.child.kill('SIGTERM')],
  ['SIGHUP', (program) => program.child.kill('SIGHUP')],
  ['SIGINT', (program) => program.child.kill('SIGINT')],
]

for (const [name, end] of ends) {
  test(`${name} keeps the edit typed just before it and ends with exit code 0`, { timeout: 120000 }, async (t) => {
    const home = makeHome()
    const program = await start(home)
    program.home = home
    try {
      const id = await openEditor(program)
      const text = `edit before ${name}`.replace(/\W+/g, '-')
      const { ended, helpersLeft } = await typeThenEnd(program, id, text, () => end(program), process.env, t)
      assert.deepEqual(ended, { code: 0, signal: null })
      assert.deepEqual(helpersLeft, [], 'the web engine helpers end before the program does')
      const note = readNotes(home).find((n) => n.id === id)
      assert.ok(note?.body?.includes(text), `the note on disk: ${JSON.stringify(note)}`)
    } finally {
      await stop(program)
      removeHome(home)
    }
  })
}

// A save of a large file takes longer than the old fixed 400 ms between "flush" and the end.
test('tray quit waits for the save of a large notes file', { timeout: 120000 }, async () => {
  const home = makeHome()
  fs.mkdirSync(home.appData, { recursive: true })
  const filler = 'x'.repeat(10000)
  const notes = Array.from({ length: 3000 }, (_, i) => ({
    id: `filler-${i}`, body: filler, tags: [], pinned: false, deleted: false, hidden: true,
    createdAt: 1, updatedAt: 1,
  }))
  fs.writeFileSync(path.join(home.appData, 'notes.json'), JSON.stringify(notes))
  const program = await start(home)
  try {
    const id = await openEditor(program)
    const { ended } = await typeThenEnd(program, id, 'large-file-edit', () => program.automation.tray('quit'))
    assert.deepEqual(ended, { code: 0, signal: null })
    const stored = readNotes(home)
    assert.equal(stored.length, 3001)
    assert.ok(stored.find((n) => n.id === id)?.body?.includes('large-file-edit'))
  } finally {
    await stop(program)
    removeHome(home)
  }
})

// The X server of this one program goes away (its own Xvfb, not the suite's). The web engine's
// processes end with it, so the pages cannot answer "flush"; the program finishes what it is
// writing, exits with 0 at once instead of waiting for them, and leaves the file whole.
test('a lost display ends the program cleanly with the notes file whole', { timeout: 120000 }, async () => {
  let display = 150
  while (fs.existsSync(`/tmp/.X11-unix/X${display}`) || fs.existsSync(`/tmp/.X${display}-lock`)) display++
  const xvfb = spawn('Xvfb', [`:${display}`, '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], { stdio: 'ignore' })
  const xvfbEnded = new Promise((resolve) => xvfb.on('exit', resolve))
  const home = makeHome()
  let program
  try {
    await waitFor('the private X server', () => fs.existsSync(`/tmp/.X11-unix/X${display}`))
    const env = { ...process.env, DISPLAY: `:${display}` }
    program = await start(home, { extra: { DISPLAY: `:${display}` } })
    const id = await openEditor(program, env)
    xdotool(env, 'type', '--delay', 15, 'saved-before-the-display-went')
    await waitFor('the saved edit', () => readNotes(home).find((n) => n.id === id)?.body?.includes('saved-before-the-display-went'))
    const tree = new Set(descendants(program.pid))
    xvfb.kill('SIGKILL')
    await xvfbEnded
    const ended = await program.exited
    assert.deepEqual(ended, { code: 0, signal: null }, program.output())
    assert.match(program.output(), /ending: the display was lost/)
    await waitForTree(tree)
    const stored = readNotes(home)
    assert.ok(stored.find((n) => n.id === id)?.body?.includes('saved-before-the-display-went'))
  } finally {
    if (program) await stop(program)
    if (xvfb.exitCode === null && xvfb.signalCode === null) xvfb.kill('SIGKILL')
    removeHome(home)
  }
})
