// The library as the hosted web app shows it in a plain browser: the back button closes the open
// note and the drawer, the narrow layout of a phone, and screenshots of cards and list in both
// colour schemes and of the narrow layout (test-output/).
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { launchChromium } from './support/browser.mjs'
import { OUTPUT_DIR, startServedPages } from './support/served-pages.mjs'

const now = Date.now()
const HOUR = 3_600_000
const stored = (id, body, fields = {}) => ({
  id, body, tags: [], pinned: false, deleted: false, createdAt: now - 10 * HOUR, updatedAt: now, ...fields,
})
const TASKS = '<ul data-type="taskList"><li data-checked="true" data-type="taskItem"><label><input type="checkbox" checked="checked"><span></span></label><div><p>우유</p></div></li><li data-checked="false" data-type="taskItem"><label><input type="checkbox"><span></span></label><div><p>달걀</p></div></li></ul>'
const NOTES = [
  stored('n1', '주간 회의\n다음 주 일정 정리\n발표 자료 준비', { tags: ['회의', '업무'], pinned: true, color: 'blue', updatedAt: now - 2 * HOUR }),
  stored('n2', '장보기\n우유\n달걀', { html: TASKS, tags: ['집'], updatedAt: now - 5 * 60_000 }),
  stored('n3', '읽을 책\n데미안\n어린 왕자', { color: 'green', updatedAt: now - 26 * HOUR }),
  stored('n4', '여행 계획\n제주도 3박 4일', { tags: ['여행'], color: 'pink', updatedAt: now - 3 * 24 * HOUR }),
  stored('n5', '아이디어\n메모 앱에 태그 필터', { color: 'purple', updatedAt: now - 9 * 24 * HOUR }),
  stored('n6', '운동 기록', { color: 'orange', tags: ['건강'], updatedAt: now - 40 * 60_000 }),
  stored('n7', '지난 메모', { deleted: true }),
]

let pages
let touchBrowser
before(async () => {
  pages = await startServedPages()
  await mkdir(OUTPUT_DIR, { recursive: true })
})
after(async () => {
  await touchBrowser?.close()
  await pages?.close()
})

/** A tab of a touch screen; the served pages' browser keeps one profile, which cannot have one. */
async function touchPage() {
  touchBrowser ??= await launchChromium()
  const context = await touchBrowser.newContext({ hasTouch: true, isMobile: true, viewport: { width: 1100, height: 700 } })
  const page = await context.newPage()
  page.once('close', () => void context.close())
  return page
}

/** A tab of the hosted app at `width` × `height` with the sample notes in its storage. */
async function libraryPage({ width = 1100, height = 700, scheme = 'light', layout = 'cards', notes = NOTES, touch = false } = {}) {
  const page = touch ? await touchPage() : await pages.browser.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  await page.setViewportSize({ width, height })
  await page.emulateMedia({ colorScheme: scheme })
  await page.goto(`${pages.appUrl}/`)
  await page.evaluate(([notes, view]) => {
    localStorage.setItem('wisplet.notes', JSON.stringify(notes))
    localStorage.setItem('wisplet.view', view)
  }, [notes, layout])
  await page.reload()
  await page.waitForSelector('.card, .nl-item')
  page.errors = errors
  return page
}

const openCount = (page) => page.evaluate(() => document.querySelectorAll('.editor-col').length)
const isShown = (page, selector) =>
  page.evaluate((s) => {
    const e = document.querySelector(s)
    if (!e) return false
    const box = e.getBoundingClientRect()
    return getComputedStyle(e).display !== 'none' && box.width > 0 && box.right > 0 && box.left < innerWidth
  }, selector)

describe('the back button', () => {
  test('opening a note and then another is one history step; back returns to the list', async () => {
    const page = await libraryPage()
    const before = await page.evaluate(() => history.length)
    await page.click('.card:has-text("장보기")')
    await page.waitForSelector('.editor-col .editor')
    await page.click('.card:has-text("읽을 책")')
    assert.equal(await page.evaluate(() => history.length), before + 1)
    assert.deepEqual(await page.evaluate(() => history.state), { wispletNote: 'n3' })
    await page.goBack()
    await page.waitForFunction(() => !document.querySelector('.editor-col'))
    assert.equal(await page.evaluate(() => document.querySelector('.library').className), 'library')
    assert.deepEqual(page.errors, [])
    await page.close()
  })

  test('at 375 px back closes the drawer, and then the note opened after it', async () => {
    const page = await libraryPage({ width: 375, height: 720 })
    await page.click('button[aria-label="메뉴"]')
    await page.waitForFunction(() => document.querySelector('.library').classList.contains('drawer-open'))
    await page.goBack()
    await page.waitForFunction(() => !document.querySelector('.library').classList.contains('drawer-open'))
    await page.click('.card:has-text("장보기")')
    await page.waitForSelector('.editor-col .editor')
    await page.goBack()
    await page.waitForFunction(() => !document.querySelector('.editor-col'))
    assert.equal(await openCount(page), 0)
    // The close button of the editor steps back the same way.
    await page.click('.card:has-text("장보기")')
    await page.click('.editor-head button[aria-label="목록으로"]')
    await page.waitForFunction(() => !document.querySelector('.editor-col'))
    assert.deepEqual(page.errors, [])
    await page.close()
  })
})

describe('the narrow layout at 375 px', () => {
  test('shows the drawer button and the floating "+", hides "+ 새 노트", and the drawer slides in over a backdrop', async () => {
    const page = await libraryPage({ width: 375, height: 720 })
    assert.deepEqual(
      [await isShown(page, '.menu-btn'), await isShown(page, '.fab'), await isShown(page, '.new-btn'), await isShown(page, '.sidebar')],
      [true, true, false, false],
    )
    const fab = await page.evaluate(() => {
      const box = document.querySelector('.fab').getBoundingClientRect()
      return { w: box.width, h: box.height, right: innerWidth - box.right, radius: getComputedStyle(document.querySelector('.fab')).borderRadius }
    })
    assert.deepEqual(fab, { w: 56, h: 56, right: 18, radius: '50%' })
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.cards')).gridTemplateColumns.split(' ').length), 2)
    await page.screenshot({ path: join(OUTPUT_DIR, 'library-narrow.png') })

    await page.click('.menu-btn')
    await page.waitForFunction(() => document.querySelector('.sidebar').getBoundingClientRect().left >= 0)
    assert.equal(await isShown(page, '.drawer-backdrop'), true)
    await page.waitForTimeout(300) // the slide is an animation; let it end for the picture
    await page.screenshot({ path: join(OUTPUT_DIR, 'library-narrow-drawer.png') })
    // A chip in the drawer filters and closes the drawer.
    await page.click('.sidebar .chip:has-text("#집")')
    await page.waitForFunction(() => !document.querySelector('.library').classList.contains('drawer-open'))
    assert.equal(await page.textContent('.list-title'), '#집')
    await page.close()
  })

  test('the open note replaces the list, with "‹" to go back', async () => {
    const page = await libraryPage({ width: 375, height: 720 })
    await page.click('.card:has-text("장보기")')
    await page.waitForSelector('.editor-col .ProseMirror')
    assert.deepEqual([await isShown(page, '.list-col'), await isShown(page, '.editor-col')], [false, true])
    assert.equal(await page.textContent('.editor-head button:first-child'), '‹')
    const column = await page.evaluate(() => document.querySelector('.editor-col').getBoundingClientRect().width)
    assert.equal(column, 375)
    await page.screenshot({ path: join(OUTPUT_DIR, 'library-narrow-editor.png') })
    await page.close()
  })
})

describe('swipes with a finger', () => {
  /** A finger put down on the middle of `selector`, moved `dx` px sideways in steps, and lifted. */
  async function swipe(page, selector, dx) {
    const { x, y, width, height } = await page.locator(selector).boundingBox()
    const box = { x: x + width / 2, y: y + height / 2 }
    const cdp = await page.context().newCDPSession(page)
    const touch = (type, x) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y: box.y }] })
    await touch('touchStart', box.x)
    for (let step = 1; step <= 10; step++) await touch('touchMove', box.x + (dx * step) / 10)
    await touch('touchEnd', box.x + dx)
    await cdp.detach()
  }

  for (const [layout, row] of [['cards', '.card'], ['list', '.nl-item']]) {
    test(`${layout}: a swipe to the left trashes the note, one to the right pins it`, async () => {
      const page = await libraryPage({ layout, touch: true })
      assert.equal(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), true)
      await swipe(page, `${row}:has-text("장보기")`, -150)
      await page.waitForSelector('.toast:has-text("휴지통으로 옮겼어요")')
      assert.equal(await page.locator(`${row}:has-text("장보기")`).count(), 0)
      await swipe(page, `${row}:has-text("읽을 책")`, 150)
      await page.waitForSelector('.toast:has-text("맨 위에 고정했어요")')
      assert.equal(await page.textContent(`${row}:has-text("읽을 책") .pin-label`), '고정')
      assert.deepEqual(page.errors, [])
      await page.close()
    })
  }
})

describe('long lists', () => {
  const many = Array.from({ length: 600 }, (_, i) => stored(`m${i}`, `메모 ${i}\n내용 ${i}`, { updatedAt: now - i * 1000 }))
  const rowsDrawn = (page) => page.evaluate(() => document.querySelectorAll('.card, .nl-item').length)
  /** Whether the rows drawn fill the list so that it scrolls, or every note is drawn. */
  const filled = (total) => {
    const scroller = document.querySelector('.list-scroll')
    return scroller.scrollHeight > scroller.clientHeight || document.querySelectorAll('.card, .nl-item').length === total
  }
  /** Scrolls to the end until every note is drawn; answers the rows drawn then. */
  async function scrollToEveryRow(page) {
    let last = await rowsDrawn(page)
    for (let step = 0; step < 20 && last < many.length; step++) {
      await page.evaluate(() => {
        const scroller = document.querySelector('.list-scroll')
        scroller.scrollTop = scroller.scrollHeight
      })
      await page.waitForFunction((before) => document.querySelectorAll('.card, .nl-item').length > before, last)
      last = await rowsDrawn(page)
    }
    return last
  }

  // Tall enough that the first rows of either layout leave the end of the list in view.
  const LARGE = { width: 2560, height: 4000 }
  for (const layout of ['cards', 'list']) {
    test(`${layout}: a window made bigger draws rows until they fill it, and scrolls to the last`, async () => {
      const page = await libraryPage({ layout, notes: many, width: 980, height: 640 })
      await page.waitForFunction(filled, many.length)
      const before = await rowsDrawn(page)
      await page.setViewportSize(LARGE)
      await page.waitForFunction(filled, many.length)
      assert.ok((await rowsDrawn(page)) > before, 'more rows than in the small window')
      assert.equal(await scrollToEveryRow(page), many.length)
      await page.close()
    })

    test(`${layout}: a window that starts large draws rows until they fill it`, async () => {
      const page = await libraryPage({ layout, notes: many, ...LARGE })
      await page.waitForFunction(filled, many.length)
      assert.equal(await scrollToEveryRow(page), many.length)
      await page.close()
    })
  }

  // Every row drawn past the visible ones is layout that each search keystroke pays for: at the
  // library window's usual size, cards of six body lines fill the list with one row to spare.
  test('cards at the usual window size: a search draws the visible rows and at most one row more', async () => {
    const text = '회의 일정 정리 budget review 프로젝트 메모 '.repeat(8)
    const long = Array.from({ length: 200 }, (_, i) => stored(`l${i}`, `노트 ${i}\n${text}`, { updatedAt: now - i * 1000 }))
    const page = await libraryPage({ layout: 'cards', notes: long, width: 980, height: 640 })
    const settled = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve)))))
    const rowsBelow = () => page.evaluate(() => {
      const scroller = document.querySelector('.list-scroll')
      const bottom = scroller.getBoundingClientRect().bottom
      const tops = [...document.querySelectorAll('.card')].map((card) => card.getBoundingClientRect().top)
      const perRow = tops.filter((top) => top === tops[0]).length
      return { fills: scroller.scrollHeight > scroller.clientHeight, below: tops.filter((top) => top >= bottom).length, perRow }
    })
    for (const query of ['', '노트']) {
      if (query !== '') await page.fill('input.search', query)
      await settled()
      const { fills, below, perRow } = await rowsBelow()
      assert.ok(fills, `the rows fill the list (search "${query}")`)
      assert.ok(below <= perRow, `${below} cards below the list, ${perRow} to a row (search "${query}")`)
    }
    await page.close()
  })

  test('draw the rows on screen first and the rest as the list is scrolled to its end', async () => {
    const many = Array.from({ length: 600 }, (_, i) => stored(`m${i}`, `메모 ${i}\n내용 ${i}`, { updatedAt: now - i * 1000 }))
    const page = await libraryPage({ layout: 'list', notes: many })
    const drawn = () => page.evaluate(() => document.querySelectorAll('.nl-item').length)
    const first = await drawn()
    assert.ok(first > 0 && first < 600, `${first} rows drawn at first`)
    // The rows drawn fill the visible part of the list.
    assert.ok(await page.evaluate(() => {
      const scroller = document.querySelector('.list-scroll')
      return scroller.scrollHeight > scroller.clientHeight
    }))
    let last = first
    for (let step = 0; step < 100 && last < 600; step++) {
      await page.evaluate(() => {
        const scroller = document.querySelector('.list-scroll')
        scroller.scrollTop = scroller.scrollHeight
      })
      await page.waitForFunction((before) => document.querySelectorAll('.nl-item').length > before, last)
      last = await drawn()
    }
    assert.equal(last, 600)
    assert.equal(await page.evaluate(() => document.querySelector('.nl-item:last-child .nl-title').textContent), '메모 599')
    // A new search starts from the top again with the first rows only.
    await page.fill('input.search', '메모')
    await page.waitForFunction((count) => document.querySelectorAll('.nl-item').length === count, first)
    await page.close()
  })
})

describe('screenshots', () => {
  for (const scheme of ['light', 'dark']) {
    for (const layout of ['cards', 'list']) {
      test(`${layout} in the ${scheme} scheme, with a note open`, async () => {
        const page = await libraryPage({ scheme, layout })
        await page.click(layout === 'cards' ? '.card:has-text("장보기")' : '.nl-item:has-text("장보기")')
        await page.waitForSelector('.editor-col .ProseMirror')
        await page.evaluate(() => document.activeElement?.blur())
        assert.equal(await page.evaluate(() => document.querySelector('.library').className), 'library has-selection')
        await page.screenshot({ path: join(OUTPUT_DIR, `library-${layout}-${scheme}.png`) })
        assert.deepEqual(page.errors, [])
        await page.close()
      })
    }
  }
})
