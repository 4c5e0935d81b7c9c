// The program's pages: served from the embedded asset table on the program's own origin, with a
// bridge that answers application commands, checks the shell and plugin commands against the
// capability, and is never given to a page of any other origin.

import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'

import { invoke, makeHome, removeHome, sleep, start, stop, waitFor } from './lib/program.mjs'
import { startRecorder } from './lib/recorder.mjs'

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
    const windows = await auto.windows()
    bar = windows.find((w) => w.label.startsWith('note-'))?.label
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
    const rendered = await auto.eval(bar, "return document.getElementById('root').childElementCount")
    assert.ok(rendered > 0, 'the bar page rendered its view')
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
    await sleep(300)
    const size = await invoke(auto, 'sync', 'plugin:window|outer_size')
    assert.deepEqual(size.value, { width: 333, height: 222 })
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
