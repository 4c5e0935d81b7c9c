// Pointer and menu input through the X server (xdotool), made to wait for what the program does
// with it instead of for a fixed time: on a busy machine the program may take its time.

import { execFile, execFileSync } from 'node:child_process'
import { promisify } from 'node:util'

import { sleep, waitFor } from './program.mjs'

export const xdotool = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' })
const run = promisify(execFile)
const xdotoolAsync = (...args) => run('xdotool', args.map(String)).catch(() => {})

/**
 * A left-button drag from `from` to `to` in `steps` motions. The page starts the shell's move loop
 * only once it has seen a motion with the button down, and the loop follows later motions only,
 * so the pointer keeps nudging at `to` until `arrived()` says the window followed; only then does
 * the button come up.
 */
export async function drag(from, to, arrived, { steps = 10, every = 30 } = {}) {
  xdotool('mousemove', ...from)
  xdotool('mousedown', 1)
  try {
    for (let step = 1; step <= steps; step++) {
      const x = Math.round(from[0] + ((to[0] - from[0]) * step) / steps)
      const y = Math.round(from[1] + ((to[1] - from[1]) * step) / steps)
      xdotool('mousemove', x, y)
      await sleep(every)
    }
    // The nudges keep coming at the drag's own pace while the check runs: a page takes a bar
    // that stood still for a moment as put down.
    let nudge = 0
    let running = Promise.resolve()
    const nudging = setInterval(() => {
      nudge ^= 1
      running = running.then(() => xdotoolAsync('mousemove', to[0] - nudge, to[1]))
    }, every)
    try {
      await waitFor('the window to follow the drag', arrived, { timeout: 15000, every: 100 })
    } finally {
      clearInterval(nudging)
      await running
    }
    xdotool('mousemove', ...to)
  } finally {
    xdotool('mouseup', 1)
  }
}

/** The X windows of process `pid` that are on the screen now. */
export function shownWindows(pid) {
  try {
    return new Set(xdotool('search', '--onlyvisible', '--pid', pid).split('\n').filter(Boolean))
  } catch {
    return new Set()  // xdotool answers 1 when it finds none
  }
}

/**
 * Waits until a menu of process `pid` is on the screen: a window of it that was not shown in
 * `before`. A menu takes the keyboard before it maps, so keys sent after this reach it.
 */
export async function waitForMenu(pid, before) {
  await waitFor('the menu', () => [...shownWindows(pid)].some((id) => !before.has(id)))
}
