// Typing into a note of the real program through the X server, as a user would, and ending the
// program right after: shared by the end-to-end tests and the reliability probes.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'

import { descendants, invoke, isRunning, waitFor, waitForPage, waitForTree } from './program.mjs'

/** The ways a running program can be ended from outside, each with an edit typed just before. */
export const programEnds = [
  ['tray quit', (program) => program.automation.tray('quit')],
  ['SIGTERM', (program) => program.child.kill('SIGTERM')],
  ['SIGHUP', (program) => program.child.kill('SIGHUP')],
  ['SIGINT', (program) => program.child.kill('SIGINT')],
]

export const xdotool = (env, ...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8', env })

export function readNotes(home) {
  return JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8'))
}

/** A new note opened in its panel, with the keyboard in its editor. */
export async function openEditor(program, env = process.env, { timeout = 20000 } = {}) {
  const auto = program.automation
  const made = await invoke(auto, 'sync', 'new_note', { tags: [], open: true })
  assert.ok(made.ok, JSON.stringify(made))
  const label = `note-${made.value}`
  await waitForPage(auto, label, timeout)
  await waitFor('the editor', () => auto.eval(label, "return !!document.querySelector('.panel .ProseMirror')"), { timeout })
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
export async function typeThenEnd(program, id, text, end, env = process.env, t) {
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

