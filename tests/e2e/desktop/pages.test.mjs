// The program's pages: served from the embedded asset table on the program's own origin, with a
// bridge that answers application commands, checks the shell and plugin commands against the
// capability, and is never given to a page of any other origin.

import assert from 'node:assert/strict'
import { statSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { fileURLToPath } from 'node:url'

import { invoke, makeHome, removeHome, sleep, start, stop, waitFor, waitForPage } from './lib/program.mjs'
import { startRecorder } from './lib/recorder.mjs'

// The web build the program under test embeds, and the files of it that only the hosted web app uses.
const DIST = fileURLToPath(new URL('../../../dist/', import.meta.url))
const HOSTED_FILES = ['/sw.js', '/manifest.webmanifest', '/_headers', '/terms.html', '/privacy.html', '/icon-192.png', '/icon-512.png']

describe('pages of the program', () => {
  let home
  let program
  let auto
  let bar
  let recorder

  before(async () => {
    home = makeHome()
    recorder = await startRecorder({
      '/foreign.html': '<!doctype html><title>foreign</title><p>elsewhere</p>',
    })
    program = await start(home)
    auto = program.automation
    // The welcome bar's window comes after the sync page, which makes it.
    bar = await waitFor('the welcome bar', async () =>
      (await auto.windows()).find((w) => w.label.startsWith('note-'))?.label)
    await waitForPage(auto, bar)
  })

  after(async () => {
    await stop(program)
    await recorder.close()
    removeHome(home)
  })

  test('the page loads from the asset table and its module script runs', async () => {
    const page = await auto.eval('sync', `
      const script = document.querySelector('script[type=module][src]')
      const response = await fetch(script.src)
      const missing = await fetch('/no/such/page')
      return {
        href: location.href,
        script: new URL(script.src).pathname,
        scriptType: response.headers.get('content-type'),
        csp: response.headers.get('content-security-policy'),
        fallbackType: missing.headers.get('content-type'),
        label: window.__WISPLET_IPC__.label,
        scripts: document.querySelectorAll('script').length,
        moduleScripts: document.querySelectorAll('script[type=module]').length,
        preloads: document.querySelectorAll('link[rel=modulepreload]').length,
        styleSheets: document.querySelectorAll('link[rel=stylesheet]').length,
      }`)
    assert.equal(page.href, 'wisplet://app/index.html')
    assert.match(page.script, /^\/assets\/.+\.js$/)
    assert.match(page.scriptType, /^text\/javascript/)
    assert.equal(page.csp, null)
    assert.match(page.fallbackType, /^text\/html/, 'an unknown path answers the page document')
    assert.equal(page.label, 'sync')
    // The document holds one module script and one style sheet, nothing else that loads code.
    assert.deepEqual([page.scripts, page.moduleScripts, page.preloads, page.styleSheets], [1, 1, 0, 1])
    // The module's start-up code has rendered the note bar's view.
    assert.ok(bar, 'a bar window exists for the welcome note')
    await waitFor('the bar page to render its view', () =>
      auto.eval(bar, "return document.getElementById('root').childElementCount > 0"))
  })

  test('the hosted web app\'s own files travel in the table with their content types, unused', async () => {
    const served = await auto.eval('sync', `
      const files = {}
      for (const path of ${JSON.stringify(HOSTED_FILES)}) {
        const response = await fetch(path)
        files[path] = [response.headers.get('content-type'), (await response.arrayBuffer()).byteLength]
      }
      const workers = navigator.serviceWorker ? await navigator.serviceWorker.getRegistrations() : []
      return { files, workers: workers.length }`)
    const size = (path) => statSync(join(DIST, path)).size
    assert.deepEqual(served, {
      files: {
        '/sw.js': ['text/javascript; charset=utf-8', size('sw.js')],
        '/manifest.webmanifest': ['application/manifest+json', size('manifest.webmanifest')],
        '/_headers': ['application/octet-stream', size('_headers')],
        '/terms.html': ['text/html; charset=utf-8', size('terms.html')],
        '/privacy.html': ['text/html; charset=utf-8', size('privacy.html')],
        '/icon-192.png': ['image/png', size('icon-192.png')],
        '/icon-512.png': ['image/png', size('icon-512.png')],
      },
      workers: 0,
    })
  })

  // Fifty bars each evaluate and keep whatever their main script holds, so it holds the bar and
  // nothing that only an expanded panel or another window shows, not even the UI framework.
  test("a bar's scripts hold neither the UI framework, the editor, the sync nor other windows' views, which load on demand", async () => {
    const code = await auto.eval(bar, `
      const imports = (path, source, pattern) =>
        [...source.matchAll(pattern)].map((m) => new URL(m[1], location.origin + path).pathname)
      const entry = new URL(document.querySelector('script[type=module][src]').src).pathname
      const seen = new Map()
      const queue = [entry]
      while (queue.length) {
        const path = queue.shift()
        if (seen.has(path)) continue
        const source = await (await fetch(path)).text()
        seen.set(path, source)
        queue.push(...imports(path, source, /(?:\\bfrom|\\bimport)\\s*["'\`](\\.\\/[^"'\`]+\\.js)["'\`]/g))
      }
      // Every chunk reachable from there by the loads on demand, at any depth.
      const lazy = new Map()
      const pending = [...seen]
      while (pending.length) {
        const [from, source] = pending.shift()
        for (const path of imports(from, source, /\\b(?:import\\(\\s*|from\\s*|import\\s*)["'\`](\\.\\/[^"'\`]+\\.js)["'\`]/g)) {
          if (seen.has(path) || lazy.has(path)) continue
          const chunk = await (await fetch(path)).text()
          lazy.set(path, chunk)
          pending.push([path, chunk])
        }
      }
      const framework = [...seen].filter(([, source]) => /react\\.(?:transitional\\.)?element/.test(source)).map(([path]) => path)
      return { loaded: [...seen.keys()], lazy: [...lazy.keys()], framework }`)
    assert.deepEqual(code.framework, [], 'a bar loads no UI framework until its first use')
    // Chunks are named after the module they start from.
    const chunk = (paths, name) => paths.some((p) => p.startsWith(`/assets/${name}-`))
    for (const name of ['RichEditor', 'LibraryView', 'SettingsView', 'sync']) {
      assert.equal(chunk(code.loaded, name), false, `a bar loads no ${name} chunk: ${code.loaded}`)
      assert.equal(chunk(code.lazy, name), true, `${name} is a chunk of its own, loaded on demand: ${code.lazy}`)
    }

    // A window that shows a lazily loaded view gets it.
    await auto.tray('library')
    await waitFor('the library view', async () => {
      if (!(await auto.windows()).some((w) => w.label === 'library')) return false
      return auto.eval('library', "return document.documentElement.classList.contains('is-library') && document.getElementById('root').childElementCount > 0")
    })
  })

  test('the bridge answers load_notes with the notes file', async () => {
    const answer = await invoke(auto, 'sync', 'load_notes')
    assert.equal(answer.ok, true)
    assert.ok(Array.isArray(answer.value))
    assert.ok(answer.value.some((note) => note.tags?.includes('시작하기')), 'the welcome note is there')
  })

  test('an unknown application command is rejected with its name', async () => {
    const answer = await invoke(auto, 'sync', 'no_such_command')
    assert.deepEqual(answer, { ok: false, error: 'Command no_such_command not found' })
  })

  test('shell commands outside the capability are refused and run nothing', async () => {
    const before = (await auto.windows()).find((w) => w.label === bar)
    for (const command of ['plugin:window|set_always_on_top', 'plugin:window|hide']) {
      const answer = await invoke(auto, bar, command, { value: false })
      assert.deepEqual(answer, { ok: false, error: `${command} not allowed on window ${bar}` })
    }
    const after = (await auto.windows()).find((w) => w.label === bar)
    assert.equal(after.visible, before.visible)
    assert.equal(after.alwaysOnTop, before.alwaysOnTop)
  })

  test('plugin:window|set_size runs on the calling window', async () => {
    const answer = await invoke(auto, 'sync', 'plugin:window|set_size', { width: 333, height: 222 })
    assert.deepEqual(answer, { ok: true, value: null })
    // The window manager answers the resize in its own time.
    const outerSize = async () => (await invoke(auto, 'sync', 'plugin:window|outer_size')).value
    await waitFor('the size 333 × 222', async () => {
      const now = await outerSize()
      return now?.width === 333 && now?.height === 222
    }, { timeout: 5000 })
  })

  test('open_url refuses a file address', async () => {
    const answer = await invoke(auto, 'sync', 'plugin:opener|open_url', { url: 'file:///etc/passwd' })
    assert.equal(answer.ok, false)
    assert.match(answer.error, /not allowed/)
  })

  test('a page cannot navigate its window away from the program', async () => {
    await auto.eval('sync', `setTimeout(() => { location.href = ${JSON.stringify(recorder.origin + '/away')} }, 0); return null`)
    await sleep(1000)
    assert.equal(recorder.hits('/away').length, 0)
    assert.equal(await auto.eval('sync', 'return location.href'), 'wisplet://app/index.html')
  })

  test('a frame of another origin never loads inside a page', async () => {
    const frame = await auto.eval('sync', `
      const frame = document.createElement('iframe')
      frame.src = ${JSON.stringify(recorder.origin + '/framed')}
      document.body.appendChild(frame)
      await new Promise((r) => setTimeout(r, 1000))
      const href = frame.contentWindow.location.href
      frame.remove()
      return href`)
    assert.equal(frame, 'about:blank')
    assert.equal(recorder.hits('/framed').length, 0)
  })

  test('a page of another origin gets no bridge and no answer', async () => {
    // The automation loads the page past the navigation rule, as a page could never do itself.
    await auto.navigate('sync', recorder.origin + '/foreign.html')
    await waitFor('the foreign page', async () =>
      (await auto.eval('sync', "return document.readyState === 'complete' && location.href")) ===
      recorder.origin + '/foreign.html')
    const foreign = await auto.eval('sync', `
      const handler = window.webkit?.messageHandlers?.wisplet
      let outcome = 'no handler'
      if (handler) {
        const call = handler.postMessage(JSON.stringify({ cmd: 'load_notes', args: {} }))
        outcome = await Promise.race([
          Promise.resolve(call).then(() => 'answered', () => 'rejected'),
          new Promise((r) => setTimeout(() => r('no answer'), 1500)),
        ])
      }
      return { bridge: typeof window.__WISPLET_IPC__, outcome }`)
    assert.equal(foreign.bridge, 'undefined')
    assert.ok(['no handler', 'no answer'].includes(foreign.outcome), foreign.outcome)
  })
})
