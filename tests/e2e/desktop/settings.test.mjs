// The settings window of the real program: a bar-size change resizes every bar on the screen, a
// default-colour change recolours every bar without a colour of its own, start at login writes
// and removes the autostart entry, and the arrange buttons line the bars up at either edge. Also
// a screenshot of the window (test-output/).

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { after, before, describe, test } from 'node:test'

import { clickOn } from './lib/page-actions.mjs'
import { IDENTIFIER, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage, writeNotesFile } from './lib/program.mjs'

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..')
const OUTPUT = path.join(repo, 'test-output')

const now = Date.now()
const NOTES = ['one', 'two', 'three'].map((name, i) => ({
  id: `n-${name}`, body: `Bar ${name}`, tags: [], pinned: false, deleted: false,
  createdAt: now - i, updatedAt: now - i, ...(name === 'two' ? { color: 'pink' } : {}),
}))

const bars = async (auto) => (await auto.windows()).filter((w) => w.label.startsWith('note-') && w.visible)
const barColour = (auto, label) =>
  auto.eval(label, "return getComputedStyle(document.querySelector('.bar')).getPropertyValue('--note-bar').trim()")

describe('the settings window in the real program', () => {
  let home
  let program
  let auto
  let px
  let area

  before(async () => {
    home = makeHome()
    writeNotesFile(home, NOTES)
    program = await start(home)
    auto = program.automation
    const primary = (await auto.monitors()).find((m) => m.primary)
    px = (logical) => Math.round(logical * primary.scale)
    area = primary.workArea
    await waitFor('three bars', async () => (await bars(auto)).length === 3)
    for (const bar of await bars(auto)) await waitForPage(auto, bar.label)
    await auto.tray('settings')
    await waitForPage(auto, 'settings')
    await waitFor('the settings view', () => auto.eval('settings', "return !!document.querySelector('.settings .seg')"))
  })
  after(async () => {
    if (program) await stop(program)
    if (home) removeHome(home)
  })

  test('looks as it should (screenshot)', async () => {
    const window = (await auto.windows()).find((w) => w.label === 'settings')
    assert.equal(window.title, 'Wisplet 설정')
    fs.mkdirSync(OUTPUT, { recursive: true })
    await sleep(300)
    execFileSync('import', ['-window', 'root', '-crop', `${window.w}x${window.h}+${window.x}+${window.y}`, '+repage', path.join(OUTPUT, 'settings-window.png')])
  })

  test('"보통 막대" resizes every bar on the screen', async () => {
    assert.equal(await clickOn(auto, 'settings', '.seg button', '보통 막대'), true)
    await waitFor('every bar at 180 × 24', async () => {
      const shown = await bars(auto)
      return shown.length === 3 && shown.every((w) => w.w === px(180) && w.h === px(24))
    })
    const stored = JSON.parse(fs.readFileSync(path.join(home.appData, 'settings.json'), 'utf8'))
    assert.equal(stored.barSize, 'medium')
  })

  test('a default colour recolours every bar without a colour of its own', async () => {
    assert.equal(await barColour(auto, 'note-n-one'), '#fbe27a')
    assert.equal(await clickOn(auto, 'settings', '.swatch.big', '남색'), true)
    await waitFor('navy bars', async () =>
      (await barColour(auto, 'note-n-one')) === '#262b36' && (await barColour(auto, 'note-n-three')) === '#262b36')
    assert.equal(await barColour(auto, 'note-n-two'), '#f28bb1')
  })

  test('start at login writes the autostart entry and removes it again', async () => {
    const entry = path.join(home.config, 'autostart', `${IDENTIFIER}.desktop`)
    const box = "document.querySelector('.settings .row input[type=checkbox]')"
    await waitFor('the checkbox enabled', () => auto.eval('settings', `return !${box}.disabled`))
    assert.equal(fs.existsSync(entry), false)
    await auto.eval('settings', `${box}.click(); return true`)
    await waitFor('the entry written', () => fs.existsSync(entry))
    await waitFor('the box checked', () => auto.eval('settings', `return ${box}.checked`))
    await auto.eval('settings', `${box}.click(); return true`)
    await waitFor('the entry removed', () => !fs.existsSync(entry))
    await waitFor('the box unchecked', () => auto.eval('settings', `return !${box}.checked`))
    assert.equal(await auto.eval('settings', "return document.querySelector('.settings small.err')"), null)
  })

  for (const [button, side] of [['지금 화면 왼쪽에 정렬', 'left'], ['지금 화면 오른쪽에 정렬', 'right']]) {
    test(`"${button}" lines the bars up at the ${side} edge, one under the other`, async () => {
      assert.equal(await clickOn(auto, 'settings', '.settings .buttons button', button), true)
      const x = side === 'left' ? area.x + px(16) : area.x + area.w - px(180) - px(16)
      const lined = await waitFor(`the bars at x ${x}`, async () => {
        const shown = await bars(auto)
        return shown.every((w) => w.x === x) ? shown : null
      })
      const tops = lined.map((w) => w.y).sort((a, b) => a - b)
      assert.deepEqual(tops, [0, 1, 2].map((i) => area.y + px(16) + i * px(24)))
    })
  }

  // The bars stand arranged at the right edge, touching, from the test before.
  for (const [button, size] of [['작은 정사각형', [80, 80]], ['아주 작은 정사각형', [24, 24]], ['작은 막대', [140, 18]]]) {
    test(`"${button}" keeps the arranged bars touching at the right edge, none covering another`, async () => {
      assert.equal(await clickOn(auto, 'settings', '.seg button', button), true)
      const [w, h] = size.map(px)
      const x = area.x + area.w - px(16) - w
      const tops = [0, 1, 2].map((i) => area.y + px(16) + i * h)
      const lined = await waitFor(`the bars at ${size.join(' × ')} stacked from the top at x ${x}`, async () => {
        const shown = await bars(auto)
        const ys = shown.map((b) => b.y).sort((a, b) => a - b)
        return shown.every((b) => b.w === w && b.h === h && b.x === x) && JSON.stringify(ys) === JSON.stringify(tops) ? shown : null
      })
      // Each page saves where it was moved to once it has come to rest.
      for (const bar of lined) {
        const id = bar.label.slice('note-'.length)
        await waitFor(`the saved place of ${id}`, async () =>
          JSON.stringify(JSON.parse(await auto.eval(bar.label, `return localStorage.getItem('wisplet.pos.${id}')`))) ===
            JSON.stringify({ x: bar.x, y: bar.y }))
      }
    })
  }
})
