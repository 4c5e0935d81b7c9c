// Benchmark of the hosted web app in Chromium:
//   1. the administrator page with 10,000 users: time from the admin_stats answer to the laid-out
//      table, and per keystroke of the search (target: under 50 ms each); once with 100,000 users;
//   2. the start of "/app/" offline from the service worker's cache against the online start
//      (with the worker, and on a first visit without it), in the same run;
//   3. the first offline start after a single visit of a fresh profile, and after an update (a
//      deploy of another build with a new worker version, then one online visit), each with the
//      number of rounds in which the offline start failed or a new note then opened no editor.
// Prints the median, the 90th percentile and the worst of each.
//
//   node web/bench/hosted.bench.mjs [rounds]
import { cp, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

import { build } from 'vite'

import { launchChromium } from '../../tests/e2e/browser/support/browser.mjs'
import { buildSite, copySite, hostSite } from '../../tests/e2e/browser/support/hosted-site.mjs'

const ROUNDS = Number(process.argv[2] ?? 15)
const TARGET_MS = 50
const HARNESS_CONFIG = fileURLToPath(new URL('../admin/testing/browser-harness/vite.config.ts', import.meta.url))

// A fixed pseudo-random sequence, so every run measures the same users.
let seed = 20_261_215
const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648)
const FAMILY = ['김', '이', '박', '최', '정', '강', '조', '윤', '장', '임']
const GIVEN = ['민준', '서연', '도윤', '지우', '하준', '서윤', 'Alex', 'Jamie', 'Sam', 'Robin']
const iso = (ms) => new Date(ms).toISOString()

function answer(users) {
  const now = Date.UTC(2026, 11, 15, 12)
  return {
    summary: { users, new7: 120, new30: 480, active1: 900, active7: 3100, active30: 6400, notes: users * 37, trash: users * 2, tombstones: users },
    db_bytes: 287_309_824,
    notes_bytes: 201_326_592,
    daily: Array.from({ length: 30 }, (_, i) => ({ day: iso(now - (29 - i) * 86_400_000).slice(0, 10), active: Math.floor(random() * 1000), signups: Math.floor(random() * 40) })),
    users: Array.from({ length: users }, (_, i) => {
      const named = random() < 0.7
      return {
        id: `${i.toString(16).padStart(8, '0')}-4b1d-4c2e-9f00-${Math.floor(random() * 1e12).toString(16).padStart(12, '0')}`,
        name: named ? `${FAMILY[i % 10]}${GIVEN[Math.floor(random() * 10)]}` : null,
        email: random() < 0.95 ? `user${i}@example.com` : null,
        provider: random() < 0.6 ? 'google' : 'email',
        created_at: iso(now - Math.floor(random() * 400 * 86_400_000)),
        last_sign_in_at: iso(now - Math.floor(random() * 60 * 86_400_000)),
        last_activity: random() < 0.9 ? iso(now - Math.floor(random() * 90 * 86_400_000)) : null,
        notes: Math.floor(random() * 300),
        trash: Math.floor(random() * 10),
        tombstones: Math.floor(random() * 20),
        bytes: Math.floor(random() * 2_000_000),
      }
    }),
  }
}

function figures(samples) {
  const sorted = [...samples].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  return { median: at(0.5), p90: at(0.9), worst: sorted.at(-1) }
}

// The target holds for the 90th percentile; the worst round is printed beside it.
function report(name, samples, target) {
  const { median, p90, worst } = figures(samples)
  const verdict = target === undefined ? '' : p90 < target ? `  (target p90 < ${target} ms: met)` : `  (target p90 < ${target} ms: NOT met)`
  console.log(`${name.padEnd(52)} median ${median.toFixed(1).padStart(7)} ms   p90 ${p90.toFixed(1).padStart(7)} ms   worst ${worst.toFixed(1).padStart(7)} ms${verdict}`)
}

const browser = await launchChromium()
const cleanup = []
try {
  // 1. The administrator page.
  const harnessDir = await mkdtemp(join(tmpdir(), 'wisplet-admin-harness-'))
  cleanup.push(() => rm(harnessDir, { recursive: true, force: true }))
  await build({ configFile: HARNESS_CONFIG, build: { outDir: harnessDir } })
  const harnessHost = await hostSite(harnessDir)
  cleanup.push(() => harnessHost.close())
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } })
  await page.goto(`${harnessHost.url}/`)
  await page.waitForFunction(() => window.adminHarness !== undefined)

  const tenThousand = answer(10_000)
  await page.evaluate((a) => (window.benchAnswer = a), tenThousand)
  const renders = []
  // One round first so that the measured ones do not include compiling the page's code.
  await page.evaluate(() => window.adminHarness.show(window.benchAnswer, 10_000))
  for (let round = 0; round < ROUNDS; round++) {
    renders.push(await page.evaluate(() => window.adminHarness.show(window.benchAnswer, 10_000)))
  }
  // Typing a search and deleting it again, one character at a time; deleting the last character
  // brings back all 10,000 rows, the dearest keystroke.
  const keystrokes = []
  for (let round = 0; round < Math.max(3, Math.floor(ROUNDS / 3)); round++) {
    for (const text of ['k', 'ki', 'kim', '김', '김민', '김민준', 'user1', 'user12', 'user123', 'user12', 'user1', 'user', 'use', 'us', 'u', '']) {
      keystrokes.push(await page.evaluate((t) => window.adminHarness.type(t), text))
    }
  }
  console.log('administrator page, 10,000 users:')
  report('  answer → laid-out table', renders, TARGET_MS)
  report('  search keystroke → laid-out table', keystrokes, TARGET_MS)

  const hundredThousand = answer(100_000)
  await page.evaluate((a) => (window.benchAnswer = a), hundredThousand)
  const big = await page.evaluate(() => window.adminHarness.show(window.benchAnswer, 100_000))
  const bigKeys = []
  for (const text of ['user9999', '']) bigKeys.push(await page.evaluate((t) => window.adminHarness.type(t), text))
  console.log('administrator page, 100,000 users (once):')
  report('  answer → laid-out table', [big])
  report('  search keystroke (narrowing, then back to all)', bigKeys)
  await page.close()

  // 2. The start of /app/: first visit online, online with the worker, offline from its cache.
  const site = await buildSite()
  cleanup.push(() => site.remove())
  const host = await hostSite(site.dir)
  cleanup.push(() => host.close())
  // When the page's root first holds the rendered view, in ms since the navigation started.
  const markRendered = () => {
    new MutationObserver((_, observer) => {
      const root = document.getElementById('root')
      if (root?.childElementCount > 0) {
        window.__renderedAt = performance.now()
        observer.disconnect()
      }
    }).observe(document, { childList: true, subtree: true })
  }
  async function startOnce(page) {
    await page.goto(`${host.url}/app/`)
    await page.waitForFunction(() => window.__renderedAt !== undefined)
    return page.evaluate(() => window.__renderedAt)
  }

  const firstVisit = []
  for (let round = 0; round < ROUNDS; round++) {
    const context = await browser.newContext()
    await context.addInitScript(markRendered)
    firstVisit.push(await startOnce(await context.newPage()))
    await context.close()
  }

  const context = await browser.newContext()
  await context.addInitScript(markRendered)
  const app = await context.newPage()
  await startOnce(app)
  await app.waitForFunction(() => navigator.serviceWorker.controller !== null)
  await startOnce(app)
  // Every built file of the page stored, so the offline start has all it needs. (Asked again
  // after every answer: Playwright's waitForFunction takes an async predicate's promise for true.)
  await app.evaluate(async () => {
    for (;;) {
      const cache = await caches.open('wisplet-v5')
      const stored = (await cache.keys()).map((r) => new URL(r.url).pathname)
      const wanted = [...document.querySelectorAll('script[src], link[rel="stylesheet"]')].map((e) => new URL(e.src || e.href).pathname)
      if (stored.includes('/app/index.html') && wanted.every((p) => stored.includes(p))) return
      await new Promise((done) => setTimeout(done, 50))
    }
  })
  const online = []
  const offline = []
  for (let round = 0; round < ROUNDS; round++) {
    online.push(await startOnce(app))
    await host.stop()
    offline.push(await startOnce(app))
    await host.start()
  }
  await context.close()
  console.log('start of /app/ until the view is in the page (from navigation start):')
  report('  online, first visit (no worker yet)', firstVisit)
  report('  online, with the worker (page from the network)', online)
  report('  offline, from the worker\'s cache', offline)

  // 3. The first offline start: after a single visit, and after an update.
  const nextSite = await buildSite({ VITE_WISPLET_SYNC_URL: 'http://127.0.0.1:9', VITE_WISPLET_SYNC_KEY: 'next-deploy' })
  cleanup.push(() => nextSite.remove())
  const served = await copySite(site)
  cleanup.push(() => served.remove())
  const servedHost = await hostSite(served.dir)
  cleanup.push(() => servedHost.close())
  // Puts the build `from` in the place of the served one, the old files gone; `version` names the
  // worker's cache, so the worker is a new version.
  async function deploy(from, version) {
    for (const name of await readdir(served.dir)) await rm(join(served.dir, name), { recursive: true, force: true })
    await cp(from.dir, served.dir, { recursive: true })
    const worker = join(served.dir, 'sw.js')
    await writeFile(worker, (await readFile(worker, 'utf8')).replace("'wisplet-v5'", `'${version}'`))
  }
  // The time of one start of /app/ at `host`, or null when the page did not come up.
  async function startAt(page, host) {
    try {
      await page.goto(`${host.url}/app/`)
      await page.waitForFunction(() => window.__renderedAt !== undefined, null, { timeout: 10_000 })
      return await page.evaluate(() => window.__renderedAt)
    } catch {
      return null
    }
  }
  // Whether a new note opens in the editor: its chunk is loaded on first use, offline too.
  async function opensEditor(page) {
    try {
      await page.click('button:has-text("+ 새 노트")', { timeout: 10_000 })
      await page.waitForSelector('.editor-col .ProseMirror, .editor-col .chunk-failed, .crash', { timeout: 10_000 })
      return (await page.$('.editor-col .ProseMirror')) !== null
    } catch {
      return false
    }
  }
  async function visitedOnce() {
    const context = await browser.newContext()
    await context.addInitScript(markRendered)
    const page = await context.newPage()
    await startAt(page, servedHost)
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null)
    return { context, page }
  }
  const offlineRounds = Math.max(3, Math.floor(ROUNDS / 3))
  const tally = () => ({ times: [], failed: 0, noEditor: 0 })
  const firstOffline = { afterVisit: tally(), afterUpdate: tally() }
  // Takes the host away, starts /app/ once and opens a new note, and counts what happened.
  async function offlineStartInto(counts, page) {
    await servedHost.stop()
    const time = await startAt(page, servedHost)
    if (time === null) counts.failed++
    else counts.times.push(time)
    if (time === null || !(await opensEditor(page))) counts.noEditor++
  }
  for (let round = 0; round < offlineRounds; round++) {
    await deploy(site, 'wisplet-v5')
    await servedHost.start()
    const visit = await visitedOnce()
    await offlineStartInto(firstOffline.afterVisit, visit.page)
    await visit.context.close()

    await deploy(site, 'wisplet-v5')
    await servedHost.start()
    const updated = await visitedOnce()
    await deploy(nextSite, `wisplet-v5-next-${round}`)
    await updated.page.evaluate(async () => {
      const changed = new Promise((done) => navigator.serviceWorker.addEventListener('controllerchange', done, { once: true }))
      await (await navigator.serviceWorker.getRegistration()).update()
      await changed
    })
    await updated.page.waitForFunction(() => navigator.serviceWorker.controller.state === 'activated')
    await startAt(updated.page, servedHost)
    await offlineStartInto(firstOffline.afterUpdate, updated.page)
    await updated.context.close()
  }
  console.log(`first offline start of /app/ (${offlineRounds} fresh profiles each):`)
  const firstReport = (name, { times, failed, noEditor }) => {
    if (times.length > 0) report(name, times)
    console.log(`    failed to start offline in ${failed} of ${offlineRounds} rounds; a new note had no editor in ${noEditor}`)
  }
  firstReport('  after a single visit', firstOffline.afterVisit)
  firstReport('  after an update and one online visit', firstOffline.afterUpdate)
} finally {
  await browser.close()
  for (const step of cleanup.reverse()) await step()
}
