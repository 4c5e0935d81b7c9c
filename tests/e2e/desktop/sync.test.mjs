// The desktop program syncing through its hidden "sync" window against the service stand-in on
// a real PostgreSQL: Google sign-in through the loopback listener and the system browser (a test
// stand-in that follows the redirects), with an error from the provider, a time-out on a
// shortened clock and a busy first port; then a browser device and the desktop converging, a
// pulled note showing as a bar. On a desktop with no browser at all, the sign-in shows the address
// to open by hand, can be cancelled, and an attempt left behind gives way to the next.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import net from 'node:net'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'

import { ROOMY_LIMITS, startStandIn } from '../../../service/standin/launch.mjs'
import {
  ONLY_REALTIME_STARTS_SYNCS,
  TEST_KEY,
  startSyncedApp,
  storedNotes,
  writeNotes,
} from '../browser/support/synced-app.mjs'
import { invoke, makeHome, removeHome, start, stop, waitFor, waitForPage } from './lib/program.mjs'

// scripts/test.sh builds the program with this endpoint and key.
const SYNC_PORT = 54321
const DESKTOP_USER = 'desk@example.test'

/**
 * The system browser for this home: a script that records each address it is handed and, unless
 * told to ignore it, follows the redirects to the end the way a browser would.
 */
function installFollowingBrowser(home) {
  const log = path.join(home.root, 'opened.txt')
  const mode = path.join(home.root, 'browser-mode')
  const script = path.join(home.root, 'follow-url.sh')
  fs.writeFileSync(script, [
    '#!/bin/sh',
    `printf '%s\\n' "$1" >> '${log}'`,
    `[ "$(cat '${mode}' 2>/dev/null)" = ignore ] && exit 0`,
    'exec curl -s -L --noproxy "*" --max-redirs 10 -o /dev/null "$1"',
    '',
  ].join('\n'), { mode: 0o755 })
  const applications = path.join(home.data, 'applications')
  fs.mkdirSync(applications, { recursive: true })
  fs.writeFileSync(path.join(applications, 'follower.desktop'),
    `[Desktop Entry]\nType=Application\nName=Follower\nExec=${script} %u\n` +
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n')
  fs.writeFileSync(path.join(home.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=follower.desktop\nx-scheme-handler/https=follower.desktop\n')
  return {
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').trim().split('\n').filter(Boolean) : []),
    setMode: (value) => fs.writeFileSync(mode, value),
  }
}

/** Takes every browser away from this home: no program is left to open an http(s) address. */
function removeBrowsers(home) {
  const handlers = fs.readdirSync('/usr/share/applications').filter((name) => name.endsWith('.desktop'))
  const removed = handlers.join(';')
  fs.writeFileSync(path.join(home.config, 'mimeapps.list'),
    `[Removed Associations]\nx-scheme-handler/http=${removed}\nx-scheme-handler/https=${removed}\n`)
}

/** True when something accepts connections on 127.0.0.1:`port`. */
function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port })
    socket.once('connect', () => {
      socket.destroy()
      resolve(true)
    })
    socket.once('error', () => resolve(false))
  })
}

/**
 * The service stand-in and the program in a fresh home that `prepare` has set up, with the
 * settings window's account view open. What started is stopped again when a later step fails.
 */
async function startDesktop(prepare) {
  const run = { service: await startStandIn({ port: SYNC_PORT, publishableKey: TEST_KEY, autoConfirm: true, googleTestProvider: true, ...ROOMY_LIMITS }), home: makeHome() }
  try {
    prepare(run.home)
    run.program = await start(run.home)
    run.auto = run.program.automation
    await openAccount(run.auto)
    return run
  } catch (failure) {
    await stopDesktop(run)
    throw failure
  }
}

async function stopDesktop({ service, home, program }) {
  if (program) await stop(program)
  await service?.stop()
  if (home) removeHome(home)
}

/** Opens the settings window and waits for its account view. */
async function openAccount(auto) {
  await invoke(auto, 'sync', 'open_settings')
  await waitForPage(auto, 'settings')
  await waitFor('the account view', () => auto.eval('settings', 'return !!document.querySelector(".account, .muted")'))
}

const accountText = (auto, selector) =>
  auto.eval('settings', `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`)

/** Skips `t` when the program was built without the test sync settings; answers whether it did. */
async function skipWithoutSyncSettings(auto, t) {
  if (await auto.eval('settings', 'return !!document.querySelector(".account .google")')) return false
  t.skip('the program was built without the test sync settings (scripts/test.sh builds with them)')
  return true
}

/** Clicks the button of the settings window's account view that reads `text`. */
const clickAccountButton = (auto, text) => auto.eval('settings', `
  const button = [...document.querySelectorAll('.account button')].find((b) => b.textContent === ${JSON.stringify(text)})
  button.click()
  return true`)

/** Clicks the Google button of the settings window; answers whether it turned busy at once. */
const clickGoogle = (auto) => auto.eval('settings', `
  const button = document.querySelector('.account .google')
  button.click()
  await new Promise((resolve) => setTimeout(resolve, 0))
  return document.querySelector('.account .google').disabled`)

describe('sync on the desktop', () => {
  let service
  let home
  let program
  let auto
  let browser

  before(async () => {
    ({ service, home, program, auto } = await startDesktop((fresh) => {
      browser = installFollowingBrowser(fresh)
    }))
  })
  after(() => stopDesktop({ service, home, program }))

  test('Google sign-in through the loopback listener: an error, a time-out, then a busy first port', async (t) => {
    if (await skipWithoutSyncSettings(auto, t)) return

    service.setGoogleIdentity({ error: 'access_denied', error_description: 'The user said no' })
    browser.setMode('follow')
    assert.equal(await clickGoogle(auto), true)
    await waitFor('the provider\'s reason', async () => (await accountText(auto, '.account .msg.err')) === 'The user said no')
    assert.equal(await listening(47321), false)

    // A shortened clock in the sync window's page, where the sign-in waits.
    await auto.eval('sync', `
      window.__setTimeoutAsBuilt ??= window.setTimeout
      window.setTimeout = (handler, ms, ...rest) => window.__setTimeoutAsBuilt(handler, ms === 300000 ? 500 : ms, ...rest)
      return true`)
    browser.setMode('ignore')
    const opened = browser.opened().length
    assert.equal(await clickGoogle(auto), true)
    await waitFor('the time-out', async () => (await accountText(auto, '.account .msg.err')) === '구글 로그인 시간이 초과됐어요.')
    assert.equal(await listening(47321), false)
    // The first port serves again right after the browser's visit of the try before.
    assert.equal(new URL(browser.opened()[opened]).searchParams.get('redirect_to'), 'http://127.0.0.1:47321')
    await auto.eval('sync', 'window.setTimeout = window.__setTimeoutAsBuilt; return true')

    const busy = net.createServer()
    await new Promise((resolve) => busy.listen(47321, '127.0.0.1', resolve))
    try {
      service.setGoogleIdentity({ email: DESKTOP_USER, name: 'Desk User' })
      browser.setMode('follow')
      const before = browser.opened().length
      await clickGoogle(auto)
      await waitFor('the signed-in face', async () => (await accountText(auto, '.account-user strong')) === DESKTOP_USER, { timeout: 30_000 })
      const [address] = browser.opened().slice(before)
      assert.equal(new URL(address).searchParams.get('redirect_to'), 'http://127.0.0.1:47322')
      assert.equal(await listening(47322), false)
    } finally {
      await new Promise((resolve) => busy.close(resolve))
    }
  })

  test('a note from a browser device shows as a bar; a desktop note reaches the browser', async (t) => {
    if ((await accountText(auto, '.account-user strong')) !== DESKTOP_USER) {
      t.skip('needs the signed-in desktop of the test before')
      return
    }
    const app = await startSyncedApp({ service })
    try {
      const { page } = await app.device({ init: ONLY_REALTIME_STARTS_SYNCS })
      service.setGoogleIdentity({ email: DESKTOP_USER, name: 'Desk User' })
      await page.locator('.sync-badge').first().click()
      // Off to the provider and back to "/app/" with a code, which the page's client exchanges.
      await Promise.all([
        page.waitForURL((url) => url.searchParams.has('code'), { timeout: 20_000 }),
        page.click('.modal .google'),
      ])
      await page.waitForFunction(() => localStorage.getItem('wisplet.sync.last') !== null, null, { timeout: 20_000 })

      await writeNotes(page, [{
        id: 'from-browser', body: '브라우저에서 쓴 메모', tags: ['웹'], pinned: false, deleted: false,
        createdAt: Date.now(), updatedAt: Date.now(),
      }])
      // This device starts no sync by itself but on a realtime notice: the user syncs by hand.
      await page.locator('.sync-badge').first().click()
      await page.click('.modal .buttons button:first-child')
      const bar = await waitFor('the bar of the pulled note', async () =>
        (await auto.windows()).find((w) => w.label === 'note-from-browser' && w.visible), { timeout: 30_000 })
      assert.ok(bar.w > 0 && bar.h > 0)
      const onDesktop = (await invoke(auto, 'sync', 'load_notes')).value.find((n) => n.id === 'from-browser')
      assert.equal(onDesktop.body, '브라우저에서 쓴 메모')

      const now = Date.now()
      const saved = await invoke(auto, 'sync', 'save_notes', { notes: [{
        id: 'from-desktop', body: '데스크톱에서 쓴 메모', tags: [], pinned: false, deleted: false,
        createdAt: now, updatedAt: now, onTop: false, hidden: true,
      }] })
      assert.equal(saved.ok, true)
      const inBrowser = await waitFor('the desktop note in the browser', async () =>
        (await storedNotes(page)).find((n) => n.id === 'from-desktop'), { timeout: 30_000 })
      assert.equal(inBrowser.body, '데스크톱에서 쓴 메모')
      assert.equal('onTop' in inBrowser || 'hidden' in inBrowser, false)
      assert.deepEqual(page.errors, [])
    } finally {
      await app.close()
    }
  })
})

describe('Google sign-in on a desktop without a browser', () => {
  let service
  let home
  let program
  let auto

  /** The address the notice tells the user to open by hand, once it shows. */
  const noticedAddress = () => waitFor('the address to open by hand', async () => {
    const text = await accountText(auto, '.account .msg.err')
    return text?.startsWith('브라우저를 열 수 없어요.') ? text.slice(text.indexOf('http')) : null
  })

  before(async () => {
    ({ service, home, program, auto } = await startDesktop(removeBrowsers))
  })
  after(() => stopDesktop({ service, home, program }))

  test('the address to open by hand shows while the sign-in waits, and the wait can be cancelled', async (t) => {
    if (await skipWithoutSyncSettings(auto, t)) return
    assert.equal(await clickGoogle(auto), true)
    const address = new URL(await noticedAddress())
    assert.equal(address.origin, `http://127.0.0.1:${SYNC_PORT}`)
    assert.equal(address.searchParams.get('redirect_to'), 'http://127.0.0.1:47321')
    assert.equal(await listening(47321), true)

    await clickAccountButton(auto, '구글 로그인 취소')
    await waitFor('the cancelled sign-in', async () => (await accountText(auto, '.account .msg.err')) === '구글 로그인이 취소됐어요.')
    assert.equal(await auto.eval('settings', 'return document.querySelector(".account .google").disabled'), false)
    await waitFor('the listener to go', async () => !(await listening(47321)))
  })

  test('an attempt left behind in a closed window gives way to the next, which signs in through the address opened by hand', async (t) => {
    if (await skipWithoutSyncSettings(auto, t)) return
    service.setGoogleIdentity({ email: DESKTOP_USER, name: 'Desk User' })
    assert.equal(await clickGoogle(auto), true)
    const abandoned = await noticedAddress()
    await invoke(auto, 'settings', 'plugin:window|close').catch(() => {})
    await waitFor('the settings window to close', async () => !(await auto.windows()).some((w) => w.label === 'settings'))
    await openAccount(auto)

    assert.equal(await clickGoogle(auto), true)
    const retry = await waitFor('the new address', async () => {
      const address = await noticedAddress()
      return address !== abandoned ? address : null
    })
    // The attempt before let go of the first port before this one bound it.
    assert.equal(new URL(retry).searchParams.get('redirect_to'), 'http://127.0.0.1:47321')
    // The user opens the address by hand; the provider sends the browser back to the listener.
    const answer = await fetch(retry)
    assert.equal(answer.status, 200)
    await waitFor('the signed-in face', async () => (await accountText(auto, '.account-user strong')) === DESKTOP_USER, { timeout: 30_000 })
    await waitFor('the listener to go', async () => !(await listening(47321)))
    assert.equal(await accountText(auto, '.account .msg'), null)
  })

  test('a sync that cannot reach the service, and one whose session the service no longer accepts, say what to do', async (t) => {
    if ((await accountText(auto, '.account-user strong')) !== DESKTOP_USER) {
      t.skip('needs the signed-in desktop of the test before')
      return
    }
    const syncNow = () => clickAccountButton(auto, '지금 동기화')
    const stateText = () => accountText(auto, '.account-user .sync-state')
    await waitFor('the first sync', async () => (await stateText())?.startsWith('마지막 동기화'), { timeout: 30_000 })

    await service.stop()
    service = null
    await syncNow()
    await waitFor('the network text', async () => (await stateText()) === '오류: 서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.', { timeout: 30_000 })

    // A service started afresh signs with a new key: the stored session is no longer valid there.
    service = await startStandIn({ port: SYNC_PORT, publishableKey: TEST_KEY, autoConfirm: true, googleTestProvider: true, ...ROOMY_LIMITS })
    await syncNow()
    await waitFor('the sign-in-again text', async () => (await stateText()) === '오류: 로그인이 만료됐어요. 로그아웃한 뒤 다시 로그인해 주세요.', { timeout: 30_000 })
    // Which the user can follow: the sign-out goes through although the service refuses the token.
    await clickAccountButton(auto, '로그아웃')
    await waitFor('the signed-out face', () => auto.eval('settings', 'return !!document.querySelector(".account .google")'))
    assert.equal(await accountText(auto, '.account .msg'), null)
  })
})
