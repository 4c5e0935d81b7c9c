// The administrator page in Chromium against the stand-in sync service: the Google sign-in back
// to /admin/, the refusal of a signed-in non-administrator, the figures of admin_stats for an
// administrator, names with markup shown as text, sign-out; and a build without service settings.
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { ROOMY_LIMITS, startStandIn } from '../../../service/standin/launch.mjs'
import { newClient, noteRow, signedInUser } from '../../../service/tests/helpers.mjs'
import { launchChromium } from './support/browser.mjs'
import { buildSite, hostSite } from './support/hosted-site.mjs'
import { OUTPUT_DIR } from './support/served-pages.mjs'

const KEY = 'wisplet-test-publishable-key'
const BOSS = 'boss@example.test'
const MARKUP_NAME = '<img src=x onerror="window.injected=1">'

let svc
let site
let host
let browser
before(async () => {
  svc = await startStandIn({ port: 0, publishableKey: KEY, googleTestProvider: true, ...ROOMY_LIMITS })
  site = await buildSite({ VITE_WISPLET_SYNC_URL: svc.url, VITE_WISPLET_SYNC_KEY: KEY })
  host = await hostSite(site.dir)
  browser = await launchChromium()

  // Two users with notes: one by password, one by Google with markup in the name.
  const alice = await signedInUser(svc, 'alice@example.test')
  await alice.client.rpc('push_notes', { items: [noteRow('a1', 1), noteRow('a2', 1, { deleted: true })] })
  await svc.setGoogleIdentity({ email: 'mallory@example.test', name: MARKUP_NAME })
  const mallory = newClient(svc)
  const started = await mallory.auth.signInWithOAuth({ provider: 'google', options: { redirectTo: 'http://127.0.0.1:9/admin/', skipBrowserRedirect: true } })
  let url = started.data.url
  while (url.startsWith(svc.url)) url = new URL((await fetch(url, { redirect: 'manual' })).headers.get('location'), url).toString()
  await mallory.auth.exchangeCodeForSession(new URL(url).searchParams.get('code'))
})
after(async () => {
  await browser?.close()
  await host?.close()
  await site?.remove()
  await svc?.stop()
})

const messages = (page) => page.$$eval('.adm-msg', (ps) => ps.map((p) => p.textContent))
const whoButtons = (page) => page.$$eval('.adm-who button', (bs) => bs.map((b) => b.textContent))

async function signInWithGoogle(page) {
  await page.goto(`${host.url}/admin`)
  await page.click('text=구글로 로그인')
  await page.waitForURL((url) => url.pathname === '/admin/' && url.origin === host.url)
  await page.waitForSelector('.adm-who')
}

describe('administrator page against the service', () => {
  test('a non-administrator is refused with sign-out only; once made an administrator sees admin_stats', async () => {
    await mkdir(OUTPUT_DIR, { recursive: true })
    await svc.setGoogleIdentity({ email: BOSS, name: '관리자' })
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } })
    const page = await context.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(error.message))

    await signInWithGoogle(page)
    await page.waitForFunction(() => document.querySelector('.adm-msg')?.textContent === '이 계정은 관리자가 아니에요.')
    assert.deepEqual(await whoButtons(page), ['로그아웃'])
    assert.equal(await page.textContent('.adm-who span'), BOSS)
    assert.equal(await page.title(), 'Wisplet 관리자')

    await svc.makeAdmin(BOSS)
    await page.click('text=로그아웃')
    await page.waitForSelector('.adm-login')
    await signInWithGoogle(page)
    await page.waitForSelector('.adm-cards')
    assert.deepEqual(await whoButtons(page), ['새로 고침', '로그아웃'])

    // What the service answers the same administrator directly.
    const stats = await page.evaluate(async () => {
      const session = JSON.parse(localStorage.getItem('wisplet.auth'))
      return session.access_token
    }).then(async (token) => {
      const answer = await fetch(`${svc.url}/rest/v1/rpc/admin_stats`, {
        method: 'POST',
        headers: { apikey: KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: '{}',
      })
      return answer.json()
    })
    const cards = await page.$$eval('.adm-card', (cs) => cs.map((c) => c.querySelector('.adm-card-value').textContent))
    assert.deepEqual(cards.slice(0, 3), [stats.summary.users, stats.summary.active7, stats.summary.notes].map((n) => n.toLocaleString('en-US')))
    assert.equal(stats.summary.users, 3)
    assert.equal(await page.$$eval('.adm-day', (days) => days.length), 30)
    assert.equal(await page.textContent('.adm-panel-head h2'), '사용자 3')

    const names = await page.$$eval('.adm-user b', (bs) => bs.map((b) => b.textContent))
    assert.deepEqual([...names].sort(), ['alice@example.test', MARKUP_NAME, '관리자'].sort())
    assert.equal(await page.evaluate(() => window.injected), undefined)
    assert.equal(await page.$$eval('.adm-user img', (imgs) => imgs.length), 0)
    const providers = await page.$$eval('tbody tr', (rows) => rows.map((r) => r.querySelectorAll('td')[1].querySelector('.adm-dim').textContent))
    assert.deepEqual([...providers].sort(), ['구글', '구글', '이메일'])

    await page.fill('.adm-search', 'ALICE')
    assert.equal(await page.textContent('.adm-panel-head h2'), '사용자 1 / 3')
    await page.fill('.adm-search', '')

    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme })
      await page.screenshot({ path: join(OUTPUT_DIR, `admin-${scheme}.png`), fullPage: true })
    }

    await page.click('text=로그아웃')
    await page.waitForSelector('.adm-login')
    assert.equal(await page.$('.adm-cards'), null)
    assert.deepEqual(errors, [])
    await context.close()
  })
})

describe('administrator page without service settings', () => {
  test('says the build has none and calls nothing', async () => {
    const plain = await buildSite()
    const plainHost = await hostSite(plain.dir)
    const context = await browser.newContext()
    const page = await context.newPage()
    const away = []
    page.on('request', (request) => {
      if (!request.url().startsWith(plainHost.url)) away.push(request.url())
    })
    await page.goto(`${plainHost.url}/admin`)
    await page.waitForSelector('.adm-msg')
    assert.deepEqual(await messages(page), ['Supabase 설정이 없는 빌드예요.'])
    assert.equal(await page.$('.adm-who, .adm-login'), null)
    assert.deepEqual(away, [])
    await context.close()
    await plainHost.close()
    await plain.remove()
  })
})
