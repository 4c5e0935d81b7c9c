// The gtk window shell seen from outside: physical pixels on a scaled display, and the tray icon
// in the desktop's system tray (trayer) answering real clicks.

import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import { test } from 'node:test'

import { commandLine, descendants, invoke, makeHome, placedBar, removeHome, sleep, start, stop, waitFor, waitForPage } from './lib/program.mjs'
import { shownWindows, waitForMenu } from './lib/pointer.mjs'

async function call(auto, label, command, args) {
  const answer = await invoke(auto, label, command, args)
  assert.ok(answer.ok, `${command}: ${answer.error}`)
  return answer.value
}

test('on a display scaled by 2, positions and sizes are physical and sizes are set in logical pixels', async () => {
  const home = makeHome()
  const program = await start(home, { extra: { GDK_SCALE: '2' } })
  try {
    const auto = program.automation
    assert.equal(await call(auto, 'sync', 'plugin:window|scale_factor'), 2)
    const [monitor] = await auto.monitors()
    assert.deepEqual([monitor.w, monitor.h, monitor.scale], [1280, 800, 2])

    await call(auto, 'sync', 'plugin:window|set_size', { width: 150, height: 70 })
    await call(auto, 'sync', 'plugin:window|set_position', { x: 400, y: 300 })
    await waitFor('the new size', async () => {
      const size = await call(auto, 'sync', 'plugin:window|outer_size')
      return size.width === 300 && size.height === 140
    }, { timeout: 3000 })
    assert.deepEqual(await call(auto, 'sync', 'plugin:window|outer_position'), { x: 400, y: 300 })

    // The same size asked for in physical pixels.
    await call(auto, 'sync', 'plugin:window|set_size', { width: 500, height: 260, unit: 'physical' })
    await waitFor('the physical size', async () => {
      const size = await call(auto, 'sync', 'plugin:window|outer_size')
      return size.width === 500 && size.height === 260
    }, { timeout: 3000 })
    const current = await call(auto, 'sync', 'plugin:window|current_monitor')
    assert.equal(current.scaleFactor, 2)
    assert.deepEqual(current.size, { width: 1280, height: 800 })
  } finally {
    await stop(program)
    removeHome(home)
  }
})

test('a left click on the tray icon opens the library; a right click opens the menu', async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    const auto = program.automation
    // The icon sits in trayer's XEmbed tray (no StatusNotifier host runs here).
    const icon = await waitFor('the tray icon', () => {
      const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--classname', '^main$'], { encoding: 'utf8' })
        .trim().split('\n').filter(Boolean)
      return ids[0]
    })
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', icon], { encoding: 'utf8' })
    const value = (key) => Number(geometry.match(new RegExp(`${key}=(-?\\d+)`))[1])
    const x = value('X') + Math.floor(value('WIDTH') / 2)
    const y = value('Y') + Math.floor(value('HEIGHT') / 2)

    execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '1'])
    await waitFor('the library window', async () => (await auto.windows()).some((w) => w.label === 'library' && w.visible))

    // A right click shows the menu; its last item, chosen from the keyboard, quits.
    const before = shownWindows(program.pid)
    execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '3'])
    await waitForMenu(program.pid, before)
    execFileSync('xdotool', ['key', 'Up', 'Return'])
    const end = await Promise.race([program.exited, sleep(5000).then(() => null)])
    assert.deepEqual(end, { code: 0, signal: null })
  } finally {
    await stop(program)
    removeHome(home)
  }
})

test('start_resize_dragging hands the pointer to the window manager for a resize from that edge', async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    const auto = program.automation
    // The bar's page has done its own sizing and placing, which would undo the test's.
    const bar = (await placedBar(auto)).label
    await call(auto, bar, 'plugin:window|set_resizable', { value: true })
    await call(auto, bar, 'plugin:window|set_size', { width: 300, height: 200 })
    await call(auto, bar, 'plugin:window|set_position', { x: 200, y: 200 })
    await waitFor('the resizable bar', async () => {
      const w = (await auto.windows()).find((x) => x.label === bar)
      return w.w === 300 && w.h === 200 && w.x === 200
    }, { timeout: 3000 })
    execFileSync('xdotool', ['mousemove', '490', '390', 'mousedown', '1'])
    await call(auto, bar, 'plugin:window|start_resize_dragging', { direction: 'SouthEast' })
    // The window manager takes the pointer when it gets to the request; keep moving until the
    // frame follows, so a busy machine cannot make the test release the button too early.
    let wiggle = 0
    await waitFor('the resize to follow the pointer', async () => {
      wiggle ^= 1
      execFileSync('xdotool', ['mousemove', String(590 - wiggle), '440'])
      const w = (await auto.windows()).find((x) => x.label === bar)
      return w.w >= 399 && w.h === 250
    }, { timeout: 15000, every: 100 })
    execFileSync('xdotool', ['mousemove', '590', '440'])
    await waitFor('the frame at the last pointer position', async () => {
      const w = (await auto.windows()).find((x) => x.label === bar)
      return w.w === 400
    }, { timeout: 5000 })
    execFileSync('xdotool', ['mouseup', '1'])
    const resized = await waitFor('the resized bar', async () => {
      const w = (await auto.windows()).find((x) => x.label === bar)
      return w.w > 300 ? w : null
    }, { timeout: 3000 })
    assert.deepEqual([resized.x, resized.y, resized.w, resized.h], [200, 200, 400, 250])
    const refused = await invoke(auto, bar, 'plugin:window|start_resize_dragging', { direction: 'Up' })
    assert.equal(refused.ok, false)
  } finally {
    await stop(program)
    removeHome(home)
  }
})

test('the granted window and app queries answer from the shell; the others say they are not supported', async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    const auto = program.automation
    await auto.tray('library')
    await waitFor('the library window', async () => (await auto.windows()).some((w) => w.label === 'library' && w.visible))
    await waitForPage(auto, 'library')
    const library = (await auto.windows()).find((w) => w.label === 'library')
    const scale = await call(auto, 'library', 'plugin:window|scale_factor')
    // The library has a frame: its inner size is the web view's, 980 × 640 logical.
    const inner = await call(auto, 'library', 'plugin:window|inner_size')
    assert.deepEqual(inner, { width: 980 * scale, height: 640 * scale })
    assert.ok(inner.width <= library.w && inner.height <= library.h)
    assert.equal(await call(auto, 'library', 'plugin:window|title'), library.title)
    assert.equal(await call(auto, 'library', 'plugin:window|is_always_on_top'), false)
    assert.equal(typeof await call(auto, 'library', 'plugin:window|is_focused'), 'boolean')
    const bar = await waitFor('a bar', async () => (await auto.windows()).find((w) => w.label.startsWith('note-')))
    assert.equal(await call(auto, bar.label, 'plugin:window|is_always_on_top'), true)
    assert.ok(['light', 'dark'].includes(await call(auto, 'library', 'plugin:window|theme')))
    const labels = await call(auto, 'library', 'plugin:window|get_all_windows')
    assert.ok(['sync', 'library', bar.label].every((l) => labels.includes(l)), labels.join(','))
    const monitors = await call(auto, 'library', 'plugin:window|available_monitors')
    assert.equal(monitors.length, (await auto.monitors()).length)
    const at = await call(auto, 'library', 'plugin:window|monitor_from_point', { x: 10, y: 10 })
    assert.deepEqual(at.size, monitors[0].size)
    assert.equal(await call(auto, 'library', 'plugin:window|monitor_from_point', { x: -50000, y: 10 }), null)
    execFileSync('xdotool', ['mousemove', '321', '123'])
    assert.deepEqual(await call(auto, 'library', 'plugin:window|cursor_position'), { x: 321 * scale, y: 123 * scale })
    assert.equal(await call(auto, 'library', 'plugin:app|bundle_type'), null)
    assert.equal(await call(auto, 'library', 'plugin:app|version'), '0.10.0')
    const unsupported = await invoke(auto, 'library', 'plugin:tray|set_tooltip', { tooltip: 'x' })
    assert.deepEqual(unsupported, { ok: false, error: 'plugin:tray|set_tooltip is granted but not supported by this program' })
  } finally {
    await stop(program)
    removeHome(home)
  }
})

// The pages are drawn in software and nothing in the shell draws with GL; yet left to itself the
// web engine brings up EGL there with the first page, loading the system's GL driver (mesa's,
// with LLVM, where there is no GPU). The web process still gets its own.
test('with a bar shown, the shell process has loaded no GL driver and the web process has', async () => {
  const home = makeHome()
  const program = await start(home)
  try {
    await waitFor('a bar shown', async () => (await program.automation.shown()).some((l) => l.startsWith('note-')))
    const drivers = (pid) => [...new Set(fs.readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')
      .filter((line) => /\/dri\/|libLLVM|libgallium/.test(line)).map((line) => line.split(/\s+/).pop()))]
    assert.deepEqual(drivers(program.pid), [])
    const web = descendants(program.pid).find((pid) => commandLine(pid)[0]?.endsWith('/WebKitWebProcess'))
    assert.ok(web, 'a web process')
    assert.notDeepEqual(drivers(web), [])
  } finally {
    await stop(program)
    removeHome(home)
  }
})

// The style sheet names the Windows faces first. This machine, like most Linux desktops, has neither,
// and the engine would look both up again for every size and weight a page uses; a system where
// one resolves to a face of its own (here a font configuration that stands one in for Segoe UI)
// keeps the whole list.
test('pages drop the Windows faces from their font list only where the system has neither', async () => {
  const conf = fs.mkdtempSync('/tmp/wisplet-fonts-')
  fs.writeFileSync(`${conf}/fonts.conf`, `<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><include ignore_missing="no">/etc/fonts/fonts.conf</include>
<alias binding="strong"><family>Segoe UI</family><prefer><family>Noto Serif CJK KR</family></prefer></alias></fontconfig>`)
  const whole = "'Segoe UI', 'Malgun Gothic', 'Noto Sans CJK KR', 'Noto Sans KR', 'Segoe UI Emoji', 'Apple Color Emoji', 'Noto Color Emoji', system-ui, 'DejaVu Sans', sans-serif"
  const cases = [
    { name: 'neither face', extra: {}, faces: false, families: whole.split(', ').slice(2).join(', ') },
    { name: 'Segoe UI stood in for', extra: { FONTCONFIG_FILE: `${conf}/fonts.conf` }, faces: true, families: whole },
  ]
  try {
    for (const { name, extra, faces, families } of cases) {
      const home = makeHome()
      const program = await start(home, { extra })
      try {
        const bar = await placedBar(program.automation)
        const seen = await program.automation.eval(bar.label, `return {
          faces: window.__WISPLET_IPC__.windowsFaces,
          families: getComputedStyle(document.documentElement).fontFamily }`)
        assert.equal(seen.faces, faces, name)
        assert.equal(seen.families.replaceAll('"', "'"), families, name)
      } finally {
        await stop(program)
        removeHome(home)
      }
    }
  } finally {
    fs.rmSync(conf, { recursive: true, force: true })
  }
})
