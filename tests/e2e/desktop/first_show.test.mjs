// A window that shows as it is built (the library, the settings, a new note's bar) goes on screen
// only once its page has loaded. Shown earlier, its view is drawn before the page can paint, and
// the engine then holds the shell's UI thread for up to half a second waiting for a paint that
// needs that same thread to serve the page first.
//
// To see it without timing anything, the shared web process is kept busy while the window is
// asked for: until the busy script ends, no page of that process can have loaded, so a window the
// shell reports as shown in that time was shown before its page had loaded.

import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'

import { invoke, makeHome, removeHome, start, stop, waitFor, waitForPage } from './lib/program.mjs'

// The sync page asks for the window, then keeps the web process busy until `end` (its clock, the
// machine's), and answers `end`.
const askWhileBusy = (command, args, busyMs) => `
  window.__WISPLET_IPC__.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})
  const end = Date.now() + ${busyMs}
  while (Date.now() < end) {}
  return end`

const CASES = [
  { name: 'the library', command: 'open_library', args: undefined, label: 'library', focused: true },
  { name: 'the settings window', command: 'open_settings', args: undefined, label: 'settings', focused: true },
  { name: "a new note's bar", command: 'new_note', args: { tags: [], open: false }, label: null, focused: false },
]

describe('a window shown as it is built', () => {
  let home
  let program
  let auto

  before(async () => {
    home = makeHome()
    program = await start(home)
    auto = program.automation
  })
  after(async () => {
    if (program) await stop(program)
    if (home) removeHome(home)
  })

  for (const { name, command, args, label, focused } of CASES) {
    test(`${name} goes on screen only once its page has loaded`, async () => {
      // A busy spell the first look at the window may come too late for is tried again, longer.
      for (let busyMs = 1500; ; busyMs *= 2) {
        const before = new Set((await auto.windows()).map((w) => w.label))
        const isNew = (w) => (label ? w.label === label : w.label.startsWith('note-') && !before.has(w.label))
        const busy = auto.eval('sync', askWhileBusy(command, args, busyMs))
        const first = await waitFor(`${name} built`, async () => (await auto.windows()).find(isNew), { every: 5 })
        const seenAt = Date.now()
        const end = await busy
        if (seenAt >= end) {
          assert.ok(busyMs < 12000, 'the window was never seen while the web process was busy')
          if (label) await invoke(auto, label, 'plugin:window|close').catch(() => {})
          await waitFor(`${name} closed`, async () => !(await auto.windows()).some((w) => w.label === first.label))
          continue
        }
        assert.equal(first.visible, false, `${first.label} was on screen before its page had loaded`)
        await waitForPage(auto, first.label)
        await waitFor(`${first.label} on screen`, async () => (await auto.windows()).find((w) => w.label === first.label)?.visible)
        if (focused) await waitFor(`${first.label} focused`, async () => (await auto.windows()).find((w) => w.label === first.label)?.focused)
        return
      }
    })
  }

  test('a window asked for again while its page loads shows and takes the focus once it has loaded', async () => {
    await invoke(auto, 'settings', 'plugin:window|close').catch(() => {})
    await waitFor('the settings closed', async () => !(await auto.windows()).some((w) => w.label === 'settings'))
    await auto.eval('sync', `
      window.__WISPLET_IPC__.invoke('open_settings')
      window.__WISPLET_IPC__.invoke('open_settings')
      const end = Date.now() + 300
      while (Date.now() < end) {}`)
    await waitForPage(auto, 'settings')
    await waitFor('the settings on screen and focused', async () => {
      const settings = (await auto.windows()).find((w) => w.label === 'settings')
      return settings?.visible && settings.focused
    })
  })
})
