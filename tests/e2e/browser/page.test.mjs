// The hosted web app's page in a real browser: which view and class each path gets, notes that
// survive a reload, settings that reach the other tabs, and how the crash screen looks.
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { OUTPUT_DIR, startServedPages } from './support/served-pages.mjs'

let pages
before(async () => {
  pages = await startServedPages()
})
after(async () => {
  await pages?.close()
})

describe('the plain-browser page', () => {
  for (const [path, className] of [
    ['/', 'is-library'],
    ['/app/', 'is-library'],
    ['/admin', 'is-admin'],
  ]) {
    test(`${path} gets "${className}" and no desktop bridge`, async () => {
      const page = await pages.browser.newPage()
      const errors = []
      page.on('pageerror', (error) => errors.push(error.message))
      await page.goto(`${pages.appUrl}${path}`)
      await page.waitForFunction(() => document.documentElement.className !== '')
      assert.equal(await page.evaluate(() => document.documentElement.className), className)
      assert.equal(await page.evaluate(() => '__WISPLET_IPC__' in window), false)
      await page.waitForFunction(() => document.getElementById('root').childElementCount > 0)
      assert.deepEqual(errors, [])
      await page.close()
    })
  }

  test('has the page document\'s head', async () => {
    const page = await pages.browser.newPage()
    await page.goto(`${pages.appUrl}/`)
    const head = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      charset: document.characterSet,
      themeColor: document.querySelector('meta[name="theme-color"]')?.content,
      manifest: document.querySelector('link[rel="manifest"]')?.getAttribute('href'),
      icon: document.querySelector('link[rel="icon"]')?.getAttribute('href'),
      scripts: [...document.querySelectorAll('script[type="module"]')].map((s) => [s.getAttribute('src').startsWith('/assets/'), s.crossOrigin]),
      sheets: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => [l.getAttribute('href').startsWith('/assets/'), l.crossOrigin]),
    }))
    assert.deepEqual(head, {
      lang: 'ko',
      title: 'Wisplet',
      charset: 'UTF-8',
      themeColor: '#fbe27a',
      manifest: '/manifest.webmanifest',
      icon: '/icon-192.png',
      scripts: [[true, 'anonymous']],
      sheets: [[true, 'anonymous']],
    })
    await page.close()
  })
})

describe('models on browser storage', () => {
  test('a note written through the model survives a reload', async () => {
    const page = await pages.harnessPage()
    const id = await page.evaluate(async () => {
      const { notes } = window.harness
      const id = await notes.create(['장보기'])
      notes.update(id, { body: '우유\n달걀' })
      return id
    })
    // The batched save runs 400 ms after the last change.
    await page.waitForFunction(() => JSON.parse(localStorage.getItem('wisplet.notes') ?? '[]').length === 1)
    await page.reload()
    await page.waitForFunction(() => window.harness?.notes.loaded)
    const held = await page.evaluate(() => window.harness.notes.notes.map((n) => [n.id, n.body, n.tags]))
    assert.deepEqual(held, [[id, '우유\n달걀', ['장보기']]])
    await page.evaluate(() => localStorage.clear())
    await page.close()
  })

  test('a settings change in one tab reaches a second tab', async () => {
    const first = await pages.harnessPage()
    const second = await pages.harnessPage()
    await first.evaluate(() => window.harness.settings.save({ fontSize: 18, defaultColor: 'navy' }))
    await second.waitForFunction(() => window.harness.settings.settings.fontSize === 18)
    const seen = await second.evaluate(() => ({
      color: window.harness.settings.settings.defaultColor,
      font: document.documentElement.style.getPropertyValue('--editor-font-size'),
    }))
    assert.deepEqual(seen, { color: 'navy', font: '18px' })
    await first.evaluate(() => localStorage.clear())
    await first.close()
    await second.close()
  })
})

describe('the crash screen', () => {
  test('looks right in the light and the dark scheme', async () => {
    await mkdir(OUTPUT_DIR, { recursive: true })
    const backgrounds = {}
    for (const scheme of ['light', 'dark']) {
      const page = await pages.browser.newPage()
      await page.setViewportSize({ width: 360, height: 240 })
      await page.emulateMedia({ colorScheme: scheme })
      await page.goto(`${pages.harnessUrl}/`)
      await page.waitForFunction(() => window.harness !== undefined)
      await page.evaluate(() => window.harness.showCrash('Cannot read properties of undefined (reading \'body\')'))
      await page.waitForSelector('.crash pre')
      const crash = await page.evaluate(() => {
        const block = document.querySelector('.crash')
        return {
          texts: [...block.children].map((child) => [child.tagName, child.textContent]),
          background: getComputedStyle(block).backgroundColor,
        }
      })
      assert.deepEqual(crash.texts, [
        ['P', '화면을 그리다 문제가 생겼어요. 메모는 저장돼 있어요.'],
        ['BUTTON', '다시 불러오기'],
        ['PRE', 'Cannot read properties of undefined (reading \'body\')'],
      ])
      backgrounds[scheme] = crash.background
      await page.screenshot({ path: join(OUTPUT_DIR, `crash-screen-${scheme}.png`) })
      await page.close()
    }
    assert.notEqual(backgrounds.light, backgrounds.dark)
  })

  test('its button reloads the page', async () => {
    const page = await pages.browser.newPage()
    await page.goto(`${pages.harnessUrl}/`)
    await page.waitForFunction(() => window.harness !== undefined)
    await page.evaluate(() => {
      window.beforeReload = true
      window.harness.showCrash('x')
    })
    await page.click('.crash button')
    await page.waitForFunction(() => window.harness !== undefined && window.beforeReload === undefined)
    assert.equal(await page.evaluate(() => document.querySelector('.crash')), null)
    await page.close()
  })
})
