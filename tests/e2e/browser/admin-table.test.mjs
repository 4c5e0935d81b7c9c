// The administrator page's users table with many users in Chromium, through its harness page:
// only the rows near the view are in the page, the space of the others keeps the scroll height
// true, scrolling brings the right users in, and 100,000 users or a damaged answer render.
import assert from 'node:assert/strict'
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { after, before, describe, test } from 'node:test'

import { build } from 'vite'

import { launchChromium } from './support/browser.mjs'
import { hostSite } from './support/hosted-site.mjs'

const HARNESS_CONFIG = fileURLToPath(new URL('../../../web/admin/testing/browser-harness/vite.config.ts', import.meta.url))

let dir
let host
let browser
before(async () => {
  dir = await mkdtemp(join(tmpdir(), 'wisplet-admin-harness-'))
  await build({ configFile: HARNESS_CONFIG, build: { outDir: dir } })
  host = await hostSite(dir)
  browser = await launchChromium()
})
after(async () => {
  await browser?.close()
  await host?.close()
  await rm(dir, { recursive: true, force: true })
})

// Users u0 … u(n-1), every third with a name (a three-line row), sorted by the default order
// (latest activity first) into the reverse of their numbers.
function users(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `u${i}`,
    name: i % 3 === 0 ? `사용자 ${i}` : null,
    email: `u${i}@example.com`,
    provider: 'email',
    created_at: '2026-01-01T00:00:00Z',
    last_sign_in_at: null,
    last_activity: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    notes: i % 50,
    trash: 0,
    tombstones: 0,
    bytes: i,
  }))
}

async function harnessPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } })
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  await page.goto(`${host.url}/`)
  await page.waitForFunction(() => window.adminHarness !== undefined)
  return { page, errors }
}

// Waits until the rows in the page include `id`, after a scroll has been followed.
const rowsInclude = (page, id) => page.waitForFunction((wanted) => window.adminHarness.tableRows().ids.includes(wanted), id)

describe('users table with many users', { timeout: 120_000 }, () => {
  test('10,000 users: few rows in the page, a true scroll height, the right users after a scroll', async () => {
    const { page, errors } = await harnessPage()
    await page.evaluate((list) => window.adminHarness.show({ users: list }, 10_000), users(10_000))
    const first = await page.evaluate(() => window.adminHarness.tableRows())
    assert.equal(first.ids[0], 'u9999')
    assert.ok(first.ids.length > 10 && first.ids.length < 200, `${first.ids.length} rows in the page`)
    assert.equal(first.gaps.length, 1, 'space below only')

    // The space stands for the rows not shown at their measured heights: a third of the rows
    // have three lines, so the body is as tall as all rows would be.
    const heights = await page.evaluate(() => {
      const rows = [...document.querySelectorAll('.adm-table tbody tr:not(.adm-gap)')]
      const named = rows.find((r) => r.querySelector('.adm-user').children.length === 3)
      const unnamed = rows.find((r) => r.querySelector('.adm-user').children.length === 2)
      return {
        three: named.getBoundingClientRect().height,
        two: unnamed.getBoundingClientRect().height,
        body: document.querySelector('.adm-table tbody').getBoundingClientRect().height,
      }
    })
    const expected = 3334 * heights.three + 6666 * heights.two
    assert.ok(Math.abs(heights.body - expected) < 2, `body ${heights.body} px, rows ${expected} px`)

    await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight))
    await rowsInclude(page, 'u0')
    const bottom = await page.evaluate(() => window.adminHarness.tableRows())
    assert.equal(bottom.ids.at(-1), 'u0')
    assert.equal(bottom.gaps.length, 1, 'space above only')
    assert.equal(await page.evaluate(() => document.querySelector('.adm-note').getBoundingClientRect().bottom <= window.innerHeight + 1), true)

    // Halfway down the body, the user halfway down the order is in the page and on screen.
    await page.evaluate(() => {
      const body = document.querySelector('.adm-table tbody')
      window.scrollTo(0, body.getBoundingClientRect().top + window.scrollY + body.getBoundingClientRect().height / 2)
    })
    await rowsInclude(page, 'u5000')
    const middle = await page.evaluate(() => {
      const code = [...document.querySelectorAll('.adm-table code')].find((c) => c.textContent === 'u5000')
      const box = code.getBoundingClientRect()
      return box.top >= -80 && box.bottom <= window.innerHeight + 80
    })
    assert.equal(middle, true)

    // A search shows only its rows and no space; clearing it brings all back.
    assert.ok((await page.evaluate(() => window.adminHarness.type('u99'))) >= 0)
    assert.equal(await page.evaluate(() => window.adminHarness.heading()), '사용자 111 / 10000')
    await page.evaluate(() => window.adminHarness.type(''))
    assert.equal(await page.evaluate(() => window.adminHarness.heading()), '사용자 10000')
    assert.deepEqual(errors, [])
    await page.close()
  })

  test('100,000 users and a damaged answer render without an error', async () => {
    const { page, errors } = await harnessPage()
    await page.evaluate((list) => window.adminHarness.show({ users: list }, 100_000), users(100_000))
    assert.equal((await page.evaluate(() => window.adminHarness.tableRows())).ids[0], 'u99999')

    const damaged = { summary: null, db_bytes: 'lots', daily: [null, { day: 7, active: 'x' }], users: [null, { id: 3, name: 4 }, { email: '<b>x</b>' }] }
    await page.evaluate((answer) => window.adminHarness.show(answer, 3), damaged)
    const shown = await page.evaluate(() => ({
      cards: [...document.querySelectorAll('.adm-card-value')].map((v) => v.textContent),
      names: [...document.querySelectorAll('.adm-user b')].map((b) => b.textContent),
      days: document.querySelectorAll('.adm-day').length,
    }))
    assert.deepEqual(shown, { cards: ['0', '0', '0', '0 B'], names: ['(이름 없음)', '(이름 없음)', '<b>x</b>'], days: 2 })
    assert.deepEqual(errors, [])
    await page.close()
  })

  test('the page\'s own sheet: warning colours of the storage card, two columns of cards when narrow', async () => {
    const { page } = await harnessPage()
    const look = async (dbBytes) => {
      await page.evaluate((bytes) => window.adminHarness.show({ db_bytes: bytes, users: [{ id: 'one' }] }, 1), dbBytes)
      return page.evaluate(() => {
        const card = document.querySelector('.adm-card.storage')
        const style = (selector) => getComputedStyle(card.querySelector(selector))
        return {
          value: style('.adm-card-value').color,
          bar: style('.adm-meter-bar').backgroundColor,
          columns: getComputedStyle(document.querySelector('.adm-cards')).gridTemplateColumns.split(' ').length,
          valueSize: style('.adm-card-value').fontSize,
        }
      })
    }
    const ok = await look(1_000_000)
    assert.notEqual(ok.value, 'rgb(224, 113, 43)')
    assert.deepEqual(await look(314_572_800), { value: 'rgb(224, 113, 43)', bar: 'rgb(224, 113, 43)', columns: 4, valueSize: '28px' })
    await page.setViewportSize({ width: 760, height: 800 })
    assert.deepEqual(await look(0), { ...ok, columns: 2, valueSize: '22px' })
    await page.close()
  })
})
