// The plugin and shell commands the pages use, on the real program: start at login, the loopback
// OAuth listener, native popup menus, and events between windows.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import net from 'node:net'
import os from 'node:os'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import {
  IDENTIFIER, PROGRAM, environment, invoke, makeHome, placedBar, removeHome, sleep, start, stop, waitFor,
} from './lib/program.mjs'
import { shownWindows, waitForMenu } from './lib/pointer.mjs'

async function call(auto, label, command, args) {
  const answer = await invoke(auto, label, command, args)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address()
      server.close(() => resolve(port))
    })
  })
}

function connects(host, port) {
  return new Promise((resolve) => {
    const socket = net.createConnection({ host, port })
    socket.once('connect', () => { socket.destroy(); resolve(true) })
    socket.once('error', () => resolve(false))
  })
}

describe('plugins of a running program', () => {
  let home
  let program
  let auto
  let bar

  before(async () => {
    home = makeHome()
    program = await start(home)
    auto = program.automation
    // The bar's page has done its own sizing and placing, which would undo the test's.
    bar = (await placedBar(auto)).label
  })
  after(async () => {
    await stop(program)
    removeHome(home)
  })

  test('the OAuth listener binds the first free port on loopback and reports the redirect', async () => {
    const taken = await freePort()
    const blocker = net.createServer().listen(taken, '127.0.0.1')
    await new Promise((r) => blocker.once('listening', r))
    const second = await freePort()
    try {
      await auto.eval('sync', `
        window.__oauthUrls = []
        await window.__WISPLET_IPC__.invoke('plugin:event|listen', { event: 'oauth://url' })
        const previous = window.__WISPLET_IPC__.deliver
        window.__WISPLET_IPC__.deliver = function (event, payload) {
          if (event === 'oauth://url') window.__oauthUrls.push(payload)
          return previous.call(this, event, payload)
        }
        return null`)
      const port = await call(auto, 'sync', 'plugin:oauth|start',
        { config: { ports: [taken, second], response: '<p>signed in</p>' } })
      assert.equal(port, second)

      const response = await fetch(`http://127.0.0.1:${port}/callback?code=abc&state=1`)
      assert.equal(await response.text(), '<p>signed in</p>')
      const urls = await waitFor('the oauth event', async () => {
        const got = await auto.eval('sync', 'return window.__oauthUrls')
        return got.length ? got : null
      })
      assert.deepEqual(urls, [`http://127.0.0.1:${port}/callback?code=abc&state=1`])

      const outside = Object.values(os.networkInterfaces()).flat()
        .find((a) => a && a.family === 'IPv4' && !a.internal)
      if (outside) assert.equal(await connects(outside.address, port), false, 'not reachable from outside')

      assert.equal(await call(auto, 'sync', 'plugin:oauth|cancel', { port }), null)
      assert.equal(await connects('127.0.0.1', port), false)
      const again = await invoke(auto, 'sync', 'plugin:oauth|cancel', { port })
      assert.equal(again.ok, false)
    } finally {
      blocker.close()
    }
  })

  test('a popup menu answers the chosen item, or null when dismissed', async () => {
    const items = [
      { kind: 'item', id: 'first', text: '첫째' },
      { kind: 'separator' },
      { kind: 'check', id: 'second', text: '둘째', checked: true },
      { kind: 'submenu', text: '더 보기', items: [{ kind: 'item', id: 'deep', text: '깊이' }] },
    ]
    const rid = await call(auto, bar, 'plugin:menu|new', { items })
    assert.equal(typeof rid, 'number')
    const window = (await auto.windows()).find((w) => w.label === bar)
    execFileSync('xdotool', ['mousemove', String(window.x + 10), String(window.y + 5)])

    const open = (slot) => auto.eval(bar, `
      window.${slot} = 'pending'
      window.__WISPLET_IPC__.invoke('plugin:menu|popup', { rid: ${rid} })
        .then((id) => { window.${slot} = id }, (e) => { window.${slot} = 'error: ' + e })
      return null`)
    const result = (slot) => waitFor(`the menu's answer`, async () => {
      const value = await auto.eval(bar, `return window.${slot}`)
      return value === 'pending' ? null : { value }
    })

    let shown = shownWindows(program.pid)
    await open('__chosen')
    await waitForMenu(program.pid, shown)
    // Down past the separator to the check item, and choose it.
    execFileSync('xdotool', ['key', 'Down', 'Down', 'Return'])
    assert.deepEqual(await result('__chosen'), { value: 'second' })

    shown = shownWindows(program.pid)
    await open('__dismissed')
    await waitForMenu(program.pid, shown)
    execFileSync('xdotool', ['key', 'Escape'])
    assert.deepEqual(await result('__dismissed'), { value: null })

    assert.equal(await call(auto, bar, 'plugin:resources|close', { rid }), null)
    const gone = await invoke(auto, bar, 'plugin:menu|popup', { rid })
    assert.equal(gone.ok, false)
  })

  test('events reach the windows they are sent to, and only pages that listen', async () => {
    const record = (label) => auto.eval(label, `
      window.__events = []
      await window.__WISPLET_IPC__.invoke('plugin:event|listen', { event: 'ping' })
      const previous = window.__WISPLET_IPC__.deliver
      window.__WISPLET_IPC__.deliver = function (event, payload) {
        if (event === 'ping' || event === 'window-moved') window.__events.push([event, payload])
        return previous.call(this, event, payload)
      }
      return null`)
    await record('sync')
    await record(bar)
    await call(auto, bar, 'plugin:event|emit', { event: 'ping', payload: { n: 1 } })
    await call(auto, bar, 'plugin:event|emit_to', { target: 'sync', event: 'ping', payload: { n: 2 } })
    const pings = async (label) => (await auto.eval(label, 'return window.__events')).filter(([e]) => e === 'ping')
    // Each page takes its events in its own time; a stray ping would be in by the expected ones.
    await waitFor('the pings delivered', async () => (await pings('sync')).length >= 2 && (await pings(bar)).length >= 1)
    assert.deepEqual(await pings('sync'), [['ping', { n: 1 }], ['ping', { n: 2 }]])
    assert.deepEqual(await pings(bar), [['ping', { n: 1 }]])

    // The shell's own move event goes to the moved window only, once the page listens to it.
    await call(auto, bar, 'plugin:event|listen', { event: 'window-moved' })
    await call(auto, bar, 'plugin:window|set_position', { x: 300, y: 333 })
    const moved = await waitFor('window-moved', async () => {
      const events = (await auto.eval(bar, 'return window.__events')).filter(([e]) => e === 'window-moved')
      return events.length ? events.at(-1) : null
    })
    assert.deepEqual(moved, ['window-moved', { x: 300, y: 333 }])
    assert.deepEqual((await auto.eval('sync', 'return window.__events')).filter(([e]) => e === 'window-moved'), [])
  })
})

test('start at login reads an entry the desktop switched off as off, and turning it on writes a clean entry', async () => {
  const home = makeHome()
  const entry = path.join(home.config, 'autostart', `${IDENTIFIER}.desktop`)
  fs.mkdirSync(path.dirname(entry), { recursive: true })
  const program = await start(home)
  try {
    const auto = program.automation
    const head = '[Desktop Entry]\nType=Application\nName=Wisplet\nExec=wisplet\n'
    for (const [keys, enabled] of [
      ['', true],
      ['Hidden=true\n', false],
      ['X-GNOME-Autostart-enabled=false\n', false],
      ['Hidden=false\nX-GNOME-Autostart-enabled=true\n', true],
      ['Hidden=true\nX-GNOME-Autostart-enabled=true\n', false],
      ['Hidden=maybe\n', true],
      // Keys of another group do not switch the entry off.
      ['[Other]\nHidden=true\n', true],
    ]) {
      fs.writeFileSync(entry, head + keys)
      assert.equal(await call(auto, 'sync', 'plugin:autostart|is_enabled'), enabled, JSON.stringify(keys))
    }
    fs.writeFileSync(entry, `${head}X-GNOME-Autostart-enabled=false\nHidden=true\n`)
    assert.equal(await call(auto, 'sync', 'plugin:autostart|enable'), null)
    assert.equal(await call(auto, 'sync', 'plugin:autostart|is_enabled'), true)
    const text = fs.readFileSync(entry, 'utf8')
    assert.doesNotMatch(text, /Hidden|Autostart-enabled=false/)
    assert.match(text, /^X-GNOME-Autostart-enabled=true$/m)
  } finally {
    await stop(program)
    removeHome(home)
  }
})

test('start at login writes an autostart entry whose command runs this executable, however it is named', async () => {
  const home = makeHome()
  // A copy of the program in a folder whose name needs the quoting of the entry format. (A "%" is
  // written as the format asks, but GLib's launcher cannot find such a program, so none here.)
  const folder = path.join(home.root, 'odd "dir" $HOME `x` back\\slash')
  fs.mkdirSync(folder)
  const copy = path.join(folder, 'wisplet')
  fs.copyFileSync(PROGRAM, copy)
  fs.chmodSync(copy, 0o755)
  const program = await start(home, { program: copy })
  try {
    const auto = program.automation
    const entry = path.join(home.config, 'autostart', `${IDENTIFIER}.desktop`)
    assert.equal(await call(auto, 'sync', 'plugin:autostart|is_enabled'), false)
    assert.equal(await call(auto, 'sync', 'plugin:autostart|enable'), null)
    assert.equal(await call(auto, 'sync', 'plugin:autostart|is_enabled'), true)
    const text = fs.readFileSync(entry, 'utf8')
    assert.match(text, /^\[Desktop Entry\]\nType=Application\n/)

    // The desktop's own launcher reads the entry and starts the copy, which hands over to the
    // running instance: its library window opens.
    execFileSync('gio', ['launch', entry], { env: environment(home), timeout: 10000 })
    await waitFor('the library window', async () => (await auto.windows()).some((w) => w.label === 'library'))

    assert.equal(await call(auto, 'sync', 'plugin:autostart|disable'), null)
    assert.equal(fs.existsSync(entry), false)
    assert.equal(await call(auto, 'sync', 'plugin:autostart|is_enabled'), false)
  } finally {
    await stop(program)
    removeHome(home)
  }
})
