// The hosted web app built against a sync service stand-in on a real PostgreSQL, served on
// 127.0.0.1, and Chromium contexts standing for separate devices (each with its own storage).
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

import { build } from 'vite'

import { ROOMY_LIMITS, startStandIn } from '../../../../service/standin/launch.mjs'
import { launchChromium, serveStatic } from './browser.mjs'

const REPO = fileURLToPath(new URL('../../../../', import.meta.url))
export const TEST_KEY = 'wisplet-test-publishable-key'

/**
 * Starts the stand-in (`standIn` options) unless `service` is a running one, builds the app with
 * its endpoint and key, serves it and launches Chromium. `close()` ends what it started and
 * removes the temporary files.
 */
export async function startSyncedApp({ service: running, ...standIn } = {}) {
  const service = running ?? (await startStandIn({ port: 0, publishableKey: TEST_KEY, ...ROOMY_LIMITS, ...standIn }))
  const appDir = await mkdtemp(join(tmpdir(), 'wisplet-synced-app-'))
  const server = await serveStatic(appDir)
  const origin = `http://127.0.0.1:${server.address().port}`
  Object.assign(process.env, {
    VITE_WISPLET_SYNC_URL: service.url,
    VITE_WISPLET_SYNC_KEY: service.publishableKey,
    VITE_WISPLET_APP_URL: `${origin}/app/`,
    VITE_WISPLET_SITE_URL: origin,
  })
  await build({ configFile: join(REPO, 'vite.config.ts'), logLevel: 'warn', build: { outDir: appDir, emptyOutDir: true } })
  const browser = await launchChromium()
  return {
    service,
    origin,
    browser,
    /** A separate device: a context of its own with one tab of the app at "/app/". */
    async device({ init } = {}) {
      const context = await browser.newContext()
      if (init) await context.addInitScript(init)
      const page = await context.newPage()
      page.errors = []
      page.on('pageerror', (error) => page.errors.push(error.message))
      await page.goto(`${origin}/app/`)
      await page.waitForSelector('.sync-badge, .sync-line')
      return { context, page }
    },
    async close() {
      await browser.close()
      await new Promise((resolve) => server.close(resolve))
      if (!running) await service.stop()
      await rm(appDir, { recursive: true, force: true })
    },
  }
}

/** Opens the account dialog of a library page. */
export async function openAccount(page) {
  if (await page.locator('.modal .account, .modal .muted').count()) return
  await page.locator('.sync-badge').first().click()
  await page.waitForSelector('.modal')
}

/** Signs in with e-mail and password through the account dialog and waits for the signed-in face. */
export async function signInWithPassword(page, email, password) {
  await openAccount(page)
  await page.fill('.modal input[type=email]', email)
  await page.fill('.modal input[type=password]', password)
  await page.click('.modal form button.primary')
  await page.waitForFunction((address) => document.querySelector('.modal .account-user strong')?.textContent === address, email)
}

/** The notes in the page's browser storage. */
export function storedNotes(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('wisplet.notes') ?? '[]'))
}

/**
 * Changes notes the way the page's notes model stores them: merged into browser storage by id,
 * newer wins, then the page's own change signal.
 */
export function writeNotes(page, notes) {
  return page.evaluate((changed) => {
    const stored = JSON.parse(localStorage.getItem('wisplet.notes') ?? '[]')
    for (const note of changed) {
      const at = stored.findIndex((held) => held.id === note.id)
      if (at < 0) stored.push(note)
      else if (note.updatedAt > stored[at].updatedAt) stored[at] = note
    }
    localStorage.setItem('wisplet.notes', JSON.stringify(stored))
    window.dispatchEvent(new Event('wisplet-notes-changed'))
  }, notes)
}

/** The text of the account dialog's message line, or null. */
export function accountMessage(page) {
  return page.evaluate(() => {
    const line = document.querySelector('.modal .msg')
    return line ? { text: line.textContent, className: line.className } : null
  })
}

/**
 * An init script: the page's 60 s sync timer and its 1.5 s follow-up after a local change never
 * run, so nothing but a realtime notice of the service (or the online event) starts a sync.
 */
export const ONLY_REALTIME_STARTS_SYNCS = () => {
  const setIntervalAsBuilt = window.setInterval
  const setTimeoutAsBuilt = window.setTimeout
  window.setInterval = (handler, ms, ...rest) => (ms === 60_000 ? 0 : setIntervalAsBuilt(handler, ms, ...rest))
  window.setTimeout = (handler, ms, ...rest) => (ms === 1_500 ? 0 : setTimeoutAsBuilt(handler, ms, ...rest))
}

/** A confirmed e-mail account of the stand-in, made through its own sign-up and mail link. */
export async function confirmedAccount(service, email, password) {
  const answer = await fetch(`${service.url}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey: service.publishableKey, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  })
  if (!answer.ok) throw new Error(`sign-up of ${email}: ${answer.status} ${await answer.text()}`)
  const mail = (await service.mailbox()).findLast((sent) => sent.to === email)
  await fetch(mail.link, { redirect: 'manual' })
}
