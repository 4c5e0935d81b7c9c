// Outside addresses go to the desktop's default handler, never into the program's windows: the
// opener command, and the click rule for links that ask for a new window or are clicked with
// Ctrl or Shift. A recording handler stands in for the browser and the mail program.

import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import { invoke, makeHome, removeHome, sleep, start, stop, waitFor } from './lib/program.mjs'

// Registers a handler for http, https and mailto addresses that appends each address it gets to
// a file, as the desktop's default for this home, and what it was told of GTK's GL to another.
function installRecordingHandler(home) {
  const log = path.join(home.root, 'opened.txt')
  const gl = path.join(home.root, 'gdk-gl.txt')
  const script = path.join(home.root, 'record-url.sh')
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "\${GDK_GL-unset}" >> '${gl}'\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 })
  const applications = path.join(home.data, 'applications')
  fs.mkdirSync(applications, { recursive: true })
  fs.writeFileSync(path.join(applications, 'recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\n` +
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n')
  fs.writeFileSync(path.join(home.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=recorder.desktop\n' +
    'x-scheme-handler/https=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n')
  const lines = (file) => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8').trim().split('\n').filter(Boolean) : [])
  const opened = () => lines(log)
  opened.glSettings = () => lines(gl)
  return opened
}

describe('outside addresses', () => {
  let home
  let program
  let auto
  let opened

  before(async () => {
    home = makeHome()
    opened = installRecordingHandler(home)
    program = await start(home)
    auto = program.automation
  })
  after(async () => {
    await stop(program)
    removeHome(home)
  })

  test('open_url hands an https address to the default handler', async () => {
    const answer = await invoke(auto, 'sync', 'plugin:opener|open_url', { url: 'https://example.com/terms?x=1' })
    assert.deepEqual(answer, { ok: true, value: null })
    await waitFor('the handler', () => opened().includes('https://example.com/terms?x=1'))
    // The program opens its display without GTK's GL; what it starts keeps the environment it had.
    assert.deepEqual(opened.glSettings(), ['unset'])
  })

  test('links that ask for a new window, or are clicked with Ctrl or Shift, open outside', async () => {
    const before = opened().length
    const clicks = await auto.eval('sync', `
      const click = (href, target, init = {}) => {
        const a = document.createElement('a')
        a.href = href
        if (target) a.target = target
        a.textContent = 'link'
        document.body.appendChild(a)
        const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init })
        a.dispatchEvent(event)
        a.remove()
        return event.defaultPrevented
      }
      return {
        blank: click('https://example.com/blank', '_blank'),
        ctrl: click('http://example.com/ctrl', '', { ctrlKey: true }),
        shift: click('mailto:someone@example.com', '', { shiftKey: true }),
        plain: click('https://example.com/plain', ''),
        alt: click('https://example.com/alt', '_blank', { altKey: true }),
        file: click('file:///etc/hostname', '_blank'),
        middle: click('https://example.com/middle', '_blank', { button: 1 }),
      }`)
    // Only the links the rule takes are kept from navigating.
    assert.deepEqual(clicks, { blank: true, ctrl: true, shift: true, plain: false, alt: false, file: false, middle: false })
    await waitFor('three opened addresses', () => opened().length >= before + 3)
    await sleep(500)
    assert.deepEqual(opened().slice(before).sort(), [
      'http://example.com/ctrl', 'https://example.com/blank', 'mailto:someone@example.com',
    ])
    // The plain link tried to navigate the window away, which the shell refused.
    assert.equal(await auto.eval('sync', 'return location.href'), 'wisplet://app/index.html')
  })
})
