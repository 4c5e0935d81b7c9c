// Every way the real program is ended keeps the edit typed just before it: tray quit (also with a
// large notes file, whose save takes longer than any fixed delay), SIGTERM, SIGHUP and SIGINT. The
// text is typed through the X server into a note's editor, and the end follows as soon as the page
// shows it, inside the page's save delay. Afterwards the web engine's helpers are gone too. When
// the X server goes away the pages go with it; the program still ends cleanly with its file whole.

import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'

import { openEditor, programEnds as ends, readNotes, typeThenEnd, xdotool } from './lib/editing.mjs'
import { descendants, makeHome, removeHome, start, stop, waitFor, waitForTree } from './lib/program.mjs'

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
