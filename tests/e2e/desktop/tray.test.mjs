// The tray icon on a desktop whose panel hosts StatusNotifier items: the program serves the item
// itself on the session bus, and a watcher stand-in registers it and uses it as a panel would
// (tooltip, icon, the exported menu, a left click, a menu entry). Without a watcher the icon goes
// to the XEmbed tray (trayer here; shell.test.mjs clicks it), and it moves between the two as a
// panel starts and stops.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { test } from 'node:test'

import { makeHome, removeHome, start, stop, waitFor } from './lib/program.mjs'
import { StatusNotifierWatcher } from './lib/status_notifier_watcher.mjs'

const MENU = [
  ['standard', '새 메모'],
  ['standard', '전체 노트 보기'],
  ['separator', null],
  ['standard', '메모 모두 보이기'],
  ['standard', '메모 모두 숨기기'],
  ['standard', '메모 정렬 (화면 오른쪽)'],
  ['separator', null],
  ['standard', '설정\u2026'],
  ['standard', '다시 시작'],
  ['standard', '종료'],
]

async function visibleWindow(auto, label) {
  return waitFor(`the ${label} window`, async () => (await auto.windows()).some((w) => w.label === label && w.visible))
}

test('with a StatusNotifier host the item registers, shows "Wisplet", opens the library and runs its menu', async () => {
  const watcher = await StatusNotifierWatcher.start()
  const home = makeHome()
  let program
  try {
    program = await start(home)
    const registered = await watcher.nextEvent('registered')
    assert.match(registered.service, /^org\.kde\.StatusNotifierItem-\d+-\d+$/)

    const [iconName, pixmaps, title, description] = await watcher.property('ToolTip')
    assert.deepEqual([iconName, title, description], ['', 'Wisplet', ''])
    assert.equal(await watcher.property('Title'), 'Wisplet')
    assert.equal(await watcher.property('Status'), 'Active')
    assert.equal(await watcher.property('ItemIsMenu'), false)
    // The program's own icon, as ARGB pixels: width × height × 4 bytes.
    const [[width, height, pixels]] = await watcher.property('IconPixmap')
    assert.ok(width > 0 && height > 0)
    assert.deepEqual(pixels, { bytes: width * height * 4 })
    assert.deepEqual(pixmaps.length, 1)

    const layout = await watcher.layout()
    assert.deepEqual(layout.map((e) => [e.type, e.label ?? null]), MENU)
    assert.ok(layout.every((e) => e.enabled && e.children.length === 0))

    // Activate is the panel's left click: the library opens.
    await watcher.activate()
    await visibleWindow(program.automation, 'library')
    // A menu entry clicked in the panel runs its action.
    await watcher.click('설정\u2026')
    await visibleWindow(program.automation, 'settings')
  } finally {
    if (program) await stop(program)
    removeHome(home)
    await watcher.stop()
  }
})

/** Whether the XEmbed icon is mapped in trayer. */
function xembedIconShown() {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--classname', '^main$'], { encoding: 'utf8' }).trim() !== ''
  } catch {
    return false  // xdotool exits 1 when it finds nothing
  }
}

test('the icon moves to a panel that starts later, back to the XEmbed tray when it stops, and registers again', async () => {
  const home = makeHome()
  let program
  let watcher
  try {
    program = await start(home)
    await waitFor('the XEmbed icon', () => xembedIconShown())

    watcher = await StatusNotifierWatcher.start()
    await watcher.nextEvent('registered')
    assert.equal(await watcher.property('Title'), 'Wisplet')
    await waitFor('the XEmbed icon to go', () => !xembedIconShown())

    await watcher.stop()
    watcher = null
    await waitFor('the XEmbed icon back', () => xembedIconShown())

    // A panel that restarts gets the item again, and the item still works.
    watcher = await StatusNotifierWatcher.start()
    await watcher.nextEvent('registered')
    await waitFor('the XEmbed icon to go again', () => !xembedIconShown())
    await watcher.activate()
    await visibleWindow(program.automation, 'library')
  } finally {
    if (program) await stop(program)
    removeHome(home)
    if (watcher) await watcher.stop()
  }
})
