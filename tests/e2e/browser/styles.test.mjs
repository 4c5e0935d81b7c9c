// The main style sheet in a real browser: small pages built from each view's class names, checked
// through computed styles and layout in the light and the dark scheme, at the narrow-layout
// boundary and under a touch pointer.
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { after, before, describe, test } from 'node:test'

import { launchChromium } from './support/browser.mjs'

// The page's sheet and, after it, the views' sheet: the cascade a page has once its views loaded.
const sheetText = (name) => readFile(new URL(`../../../web/shell/${name}`, import.meta.url), 'utf8')
const SHEET = `${await sheetText('styles.css')}\n${await sheetText('view-styles.css')}`

let browser
before(async () => {
  // Playwright gives every launch a fresh temporary profile.
  browser = await launchChromium()
})
after(async () => {
  await browser?.close()
})

/** A page of the given role class with `body` inside #root, the sheet applied. */
async function openPage({ role, body, scheme = 'light', width = 1000, height = 600, touch = false }) {
  const context = await browser.newContext({
    viewport: { width, height },
    colorScheme: scheme,
    ...(touch ? { hasTouch: true, isMobile: true } : {}),
  })
  const page = await context.newPage()
  await page.setContent(
    `<!doctype html><html lang="ko" class="${role}"><head><meta charset="UTF-8">` +
      `<meta name="viewport" content="width=device-width, initial-scale=1.0">` +
      `<style>${SHEET}</style></head><body><div id="root">${body}</div></body></html>`,
  )
  return { page, close: () => context.close() }
}

/** Computed values of `properties` on the first element matching `selector`. */
const styleOf = (page, selector, properties) =>
  page.$eval(
    selector,
    (element, names) => {
      const style = getComputedStyle(element)
      return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]))
    },
    properties,
  )

const boxOf = (page, selector) =>
  page.$eval(selector, (element) => {
    const { x, y, width, height } = element.getBoundingClientRect()
    return { x, y, width, height, scrollHeight: element.scrollHeight, clientHeight: element.clientHeight, scrollWidth: element.scrollWidth, clientWidth: element.clientWidth }
  })

const YELLOW = '--note-bar:#fbe27a;--note-text:#3a2f00;--note-tint:#fff7cc'
const NAVY = '--note-bar:#2b3a67;--note-text:#f3f4f6'

const box = (style, inner) => `<div style="position:relative;${style}">${inner}</div>`

const NOTE_PAGE = [
  box('width:220px;height:28px', '<div id="plain-bar" class="bar bar-small"><span class="bar-label">제목</span></div>'),
  box(
    'width:120px;height:28px',
    `<div id="long-bar" class="bar bar-small" style="${YELLOW}"><span class="bar-label">아주 긴 제목이 이어지고 또 이어지는 메모</span><span class="bar-tag">#태그</span></div>`,
  ),
  box(
    'width:90px;height:120px',
    `<div id="square-bar" class="bar bar-square" style="${YELLOW}"><span class="bar-square-text">하나\n둘\n셋\n넷\n다섯\n여섯\n일곱</span></div>`,
  ),
  box(
    'width:320px;height:300px',
    `<div id="tinted" class="panel" style="${YELLOW}"><div class="panel-head"><span class="panel-title">제목</span>` +
      '<button class="icon">+</button></div><div class="editor"><div class="rich"><div class="toolbar-rich">' +
      '<button class="tb b">B</button></div><div class="rich-body"><div class="ProseMirror" contenteditable="true">본문</div></div></div>' +
      '<div class="tag-input"><input></div></div><div class="resize-grip"></div></div>',
  ),
  box('width:320px;height:200px', `<div id="navy" class="panel" style="${NAVY}"><div class="panel-head">제목</div></div>`),
  box('width:320px;height:200px', '<div id="uncoloured" class="panel"><div class="panel-head">제목</div></div>'),
].join('')

const LIBRARY_PAGE = (classes = '') =>
  `<div class="library ${classes}">` +
  '<aside class="sidebar"><div class="brand">Wisplet</div><button class="nav on">모든 노트 <span class="count">3</span></button>' +
  '<div class="side-bottom"><button class="nav sync-line"><span class="sync-dot error"></span><span class="sync-text">a@b.c</span></button></div></aside>' +
  '<div class="drawer-backdrop"></div>' +
  '<main class="list-col"><div class="list-head"><button class="icon-btn menu-btn">☰</button><h1 class="list-title">모든 노트</h1>' +
  '<button class="sync-badge error"><span class="sync-dot error"></span><span class="sync-text">동기화 오류</span></button>' +
  '<button class="primary new-btn">+ 새 노트</button></div><div class="error">저장 실패</div>' +
  '<div class="list-scroll"><div class="cards"><div class="card" style="--card:#fbe27a"><div class="card-title">제목</div></div></div></div>' +
  '<button class="fab">+</button></main>' +
  (classes.includes('has-selection')
    ? '<section class="editor-col"><div class="editor-head"><button class="icon-btn">✕</button><span class="spacer"></span></div>' +
      '<div class="editor"><div class="rich"><div class="toolbar-rich"><button class="tb">B</button></div>' +
      '<div class="rich-body"><div class="ProseMirror">본문</div></div></div><div class="tag-input"><input></div></div></section>'
    : '') +
  '<div class="toast">휴지통으로 옮겼어요 <button>되돌리기</button></div></div>'

const rgb = (hex) => {
  const n = Number.parseInt(hex.slice(1), 16)
  return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`
}
const TRANSPARENT = 'rgba(0, 0, 0, 0)'

describe('note page', () => {
  const schemes = [
    // scheme, bar without colour, panel without tint
    ['light', '#262b36', '#ffffff'],
    ['dark', '#3a4150', '#1c1f26'],
  ]
  for (const [scheme, plainBar, bg] of schemes) {
    test(`${scheme}: bars and panel headers keep the note colour, the panel body follows the scheme`, async () => {
      const { page, close } = await openPage({ role: 'is-note', body: NOTE_PAGE, scheme })
      try {
        assert.equal((await styleOf(page, 'body', ['background-color']))['background-color'], TRANSPARENT)
        assert.equal((await styleOf(page, 'html', ['background-color']))['background-color'], TRANSPARENT)
        assert.equal((await styleOf(page, '#plain-bar', ['background-color']))['background-color'], rgb(plainBar))
        assert.equal((await styleOf(page, '#long-bar', ['background-color']))['background-color'], rgb('#fbe27a'))
        assert.equal((await styleOf(page, '#tinted .panel-head', ['background-color']))['background-color'], rgb('#fbe27a'))
        assert.equal((await styleOf(page, '#tinted', ['border-top-color']))['border-top-color'], rgb('#fbe27a'))
        const tintedBody = scheme === 'light' ? '#fff7cc' : bg
        assert.equal((await styleOf(page, '#tinted', ['background-color']))['background-color'], rgb(tintedBody))
        assert.equal((await styleOf(page, '#navy', ['background-color']))['background-color'], rgb(bg))
        assert.equal((await styleOf(page, '#uncoloured .panel-head', ['background-color']))['background-color'], rgb(plainBar))
      } finally {
        await close()
      }
    })
  }

  test('a square bar shows five lines and a long title stays on one line with an ellipsis', async () => {
    const { page, close } = await openPage({ role: 'is-note', body: NOTE_PAGE })
    try {
      const square = await boxOf(page, '#square-bar .bar-square-text')
      const lineHeight = 11 * 1.3
      assert.ok(Math.abs(square.clientHeight - 5 * lineHeight) < 1.5, `five lines high, got ${square.clientHeight}`)
      assert.ok(square.scrollHeight > square.clientHeight, 'more text follows the fifth line')

      const label = await boxOf(page, '#long-bar .bar-label')
      assert.ok(label.scrollWidth > label.clientWidth, 'the title is cut')
      assert.ok(label.height < 14, `one line, got ${label.height}`)
      assert.equal((await styleOf(page, '#long-bar .bar-label', ['text-overflow']))['text-overflow'], 'ellipsis')
      const tag = await boxOf(page, '#long-bar .bar-tag')
      assert.ok(tag.width <= 50)
    } finally {
      await close()
    }
  })

  test('the bar text cannot be selected, the editor and the tag field can', async () => {
    const { page, close } = await openPage({ role: 'is-note', body: NOTE_PAGE })
    try {
      const userSelect = async (selector) => (await styleOf(page, selector, ['user-select']))['user-select']
      assert.equal(await userSelect('#long-bar .bar-label'), 'none')
      assert.equal(await userSelect('#tinted .ProseMirror'), 'text')
      assert.equal(await userSelect('#tinted .tag-input input'), 'text')
    } finally {
      await close()
    }
  })

  test('a narrow note window keeps the panel editor in its own order', async () => {
    const { page, close } = await openPage({ role: 'is-note', body: NOTE_PAGE, width: 340 })
    try {
      const toolbar = await boxOf(page, '#tinted .toolbar-rich')
      const text = await boxOf(page, '#tinted .rich-body')
      assert.ok(toolbar.y < text.y, 'the toolbar stays above the text')
      const grip = await boxOf(page, '#tinted .resize-grip')
      const panel = await boxOf(page, '#tinted')
      assert.equal(grip.x + grip.width, panel.x + panel.width - 1)
      assert.equal(grip.y + grip.height, panel.y + panel.height - 1)
    } finally {
      await close()
    }
  })

  test('Korean text is drawn in an installed CJK face', async () => {
    const { page, close } = await openPage({ role: 'is-note', body: NOTE_PAGE })
    try {
      const cdp = await page.context().newCDPSession(page)
      await cdp.send('DOM.enable')
      await cdp.send('CSS.enable')
      const { root } = await cdp.send('DOM.getDocument')
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#plain-bar .bar-label' })
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
      assert.deepEqual(
        fonts.map((font) => font.familyName),
        ['Noto Sans CJK KR'],
      )
    } finally {
      await close()
    }
  })
})

describe('emoji', () => {
  test('are drawn in the colour emoji face on bars, in the editor, in fields and in the library', async () => {
    const body =
      '<div class="bar bar-small"><span class="bar-label" id="bar">메모 😀</span></div>' +
      '<div class="rich-body"><div class="ProseMirror" contenteditable="true" id="editor">본문 🎉</div></div>' +
      '<textarea id="field">할 일 ✅</textarea>' +
      '<div class="card"><div class="card-title" id="card">여행 ✈️</div><div class="nl-meta"><span class="mini-tag" id="tag">#🍎</span></div></div>'
    const { page, close } = await openPage({ role: 'is-library', body })
    try {
      const cdp = await page.context().newCDPSession(page)
      await cdp.send('DOM.enable')
      await cdp.send('CSS.enable')
      const { root } = await cdp.send('DOM.getDocument')
      const facesOf = async (selector) => {
        const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector })
        const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
        return fonts.map((font) => font.familyName).sort()
      }
      for (const selector of ['#bar', '#editor', '#card']) {
        assert.deepEqual(await facesOf(selector), ['Noto Color Emoji', 'Noto Sans CJK KR'], selector)
      }
      assert.deepEqual(await facesOf('#tag'), ['Noto Color Emoji', 'Noto Sans CJK KR'], 'the tag')
      // The text of a field lies in the browser's own shadow tree, out of reach of the font query;
      // the field takes the page's face list, which the faces above come from.
      const lists = await page.evaluate(() =>
        [document.documentElement, document.querySelector('#field')].map((e) => getComputedStyle(e).fontFamily),
      )
      assert.equal(lists[1], lists[0])
    } finally {
      await close()
    }
  })
})

describe('library page', () => {
  const columns = (page) =>
    page.$eval('.library', (element) => getComputedStyle(element).gridTemplateColumns.split(' ').length)

  test('720 px wide uses the narrow layout and 721 the wide one', async () => {
    for (const [width, expected] of [
      [720, 1],
      [721, 2],
    ]) {
      const { page, close } = await openPage({ role: 'is-library', body: LIBRARY_PAGE(), width })
      try {
        assert.equal(await columns(page), expected, `${width} px`)
        const narrow = expected === 1
        assert.equal((await styleOf(page, '.fab', ['display'])).display, narrow ? 'flex' : 'none')
        assert.equal((await styleOf(page, '.menu-btn', ['display'])).display === 'none', !narrow)
        assert.equal((await styleOf(page, '.new-btn', ['display'])).display, narrow ? 'none' : 'block')
        const sidebar = await boxOf(page, '.sidebar')
        assert.ok(narrow ? sidebar.x + sidebar.width <= 0 : sidebar.x === 0, `sidebar at ${sidebar.x}`)
      } finally {
        await close()
      }
    }
  })

  test('a selected note takes three columns when wide', async () => {
    const { page, close } = await openPage({ role: 'is-library', body: LIBRARY_PAGE('has-selection'), width: 1000 })
    try {
      const widths = await page.$eval('.library', (element) => getComputedStyle(element).gridTemplateColumns.split(' ').map(parseFloat))
      assert.equal(widths.length, 3)
      assert.equal(widths[0], 210)
      assert.equal(widths[2], 460)
      assert.ok(widths[1] >= 260)
    } finally {
      await close()
    }
  })

  test('narrow with a selection shows only the editor, and the drawer still opens over it', async () => {
    const { page, close } = await openPage({ role: 'is-library', body: LIBRARY_PAGE('has-selection drawer-open'), width: 400, height: 700 })
    try {
      assert.equal((await styleOf(page, '.list-col', ['display'])).display, 'none')
      const editor = await boxOf(page, '.editor-col')
      assert.deepEqual([editor.x, editor.y, editor.width, editor.height], [0, 0, 400, 700])

      const text = await boxOf(page, '.editor-col .rich-body')
      const tags = await boxOf(page, '.editor-col .tag-input')
      const toolbar = await boxOf(page, '.editor-col .toolbar-rich')
      assert.ok(text.y < tags.y && tags.y < toolbar.y, 'text, then tags, then the toolbar')
      assert.equal(toolbar.y + toolbar.height, 700)

      // The drawer slides over 0.22 s; wait for it to settle before measuring.
      await page.waitForFunction(() => document.querySelector('.sidebar').getBoundingClientRect().x === 0)
      const drawer = await boxOf(page, '.sidebar')
      assert.equal(drawer.width, Math.min(280, 400 * 0.82))
      const topAt = (x, y) => page.evaluate(([px, py]) => document.elementFromPoint(px, py)?.className, [x, y])
      assert.match(await topAt(100, 400), /sidebar/)
      assert.match(await topAt(380, 400), /drawer-backdrop/)
    } finally {
      await close()
    }
  })

  for (const scheme of ['light', 'dark']) {
    test(`${scheme}: the toast stays dark, state classes named "error" stay what they are`, async () => {
      const { page, close } = await openPage({ role: 'is-library', body: LIBRARY_PAGE(), scheme })
      try {
        assert.deepEqual(await styleOf(page, '.toast', ['background-color', 'color']), {
          'background-color': rgb('#262b36'),
          color: rgb('#f3f4f6'),
        })
        const danger = scheme === 'light' ? '#d14343' : '#f07070'
        const dot = await boxOf(page, '.sync-line .sync-dot')
        assert.deepEqual([dot.width, dot.height], [8, 8])
        assert.equal((await styleOf(page, '.sync-line .sync-dot', ['background-color']))['background-color'], rgb(danger))
        assert.deepEqual(await styleOf(page, '.sync-badge', ['background-color', 'padding-top', 'margin-top']), {
          'background-color': TRANSPARENT,
          'padding-top': '4px',
          'margin-top': '0px',
        })
        assert.equal((await styleOf(page, '.list-col > .error', ['background-color']))['background-color'], rgb('#fde8e8'))

        const cardMix = scheme === 'light' ? 0.38 : 0.18
        const bg = scheme === 'light' ? [255, 255, 255] : [0x1c, 0x1f, 0x26]
        const card = [0xfb, 0xe2, 0x7a]
        const expected = card.map((c, i) => Math.round(c * cardMix + bg[i] * (1 - cardMix)))
        // A mixed colour is reported as color(srgb r g b) with channels from 0 to 1.
        const mixed = (await styleOf(page, '.card', ['background-color']))['background-color']
        const numbers = mixed.match(/[\d.]+/g).map(Number).slice(0, 3)
        const channels = mixed.startsWith('color(srgb') ? numbers.map((c) => c * 255) : numbers
        channels.forEach((c, i) => assert.ok(Math.abs(c - expected[i]) <= 1, `card channel ${i}: ${c} vs ${expected[i]}`))
      } finally {
        await close()
      }
    })
  }

  test('a card shows at most six lines of its body, also when the card is stretched', async () => {
    const text = Array.from({ length: 12 }, (_, i) => `줄 ${i + 1}`).join('\n')
    const body =
      '<div class="cards"><div class="card" style="--card:#fbe27a;height:400px"><div class="card-title">제목</div>' +
      `<div class="card-body">${text}</div><div class="nl-meta"><span class="time">방금</span></div></div></div>`
    const { page, close } = await openPage({ role: 'is-library', body })
    try {
      const shown = await boxOf(page, '.card-body')
      assert.ok(Math.abs(shown.clientHeight - 6 * 13 * 1.45) < 1.5, `six lines high, got ${shown.clientHeight}`)
      const card = await boxOf(page, '.card')
      const meta = await boxOf(page, '.card .nl-meta')
      assert.equal(meta.y + meta.height, card.y + card.height - 10, 'the meta line sits at the bottom')
    } finally {
      await close()
    }
  })
})

describe('touch input', () => {
  test('tool buttons, swatches and header buttons grow to finger size', async () => {
    const body =
      '<div class="toolbar-rich"><button class="tb">B</button><span class="pen-wrap"><span class="pens"><button class="pen"></button></span></span></div>' +
      '<div class="more-pop"><div class="color-picker"><button class="swatch"></button></div></div>' +
      '<div class="color-picker"><button class="swatch big"></button><button class="swatch" id="plain"></button></div>' +
      '<button class="icon-btn">☰</button><div class="chip">#태그</div>'
    const sizes = async (touch) => {
      const { page, close } = await openPage({ role: 'is-library', body, touch })
      try {
        const measure = async (selector) => {
          const { width, height } = await boxOf(page, selector)
          return [Math.round(width), Math.round(height)]
        }
        return {
          tb: (await measure('.tb'))[1],
          pen: await measure('.pen'),
          popSwatch: await measure('.more-pop .swatch'),
          big: await measure('.swatch.big'),
          swatch: await measure('#plain'),
          iconBtn: (await measure('.icon-btn'))[1],
          chip: (await styleOf(page, '.chip', ['line-height']))['line-height'],
        }
      } finally {
        await close()
      }
    }
    assert.deepEqual(await sizes(false), {
      tb: 24,
      pen: [20, 20],
      popSwatch: [18, 18],
      big: [22, 22],
      swatch: [14, 14],
      iconBtn: 32,
      chip: '20px',
    })
    assert.deepEqual(await sizes(true), {
      tb: 40,
      pen: [34, 34],
      popSwatch: [28, 28],
      big: [28, 28],
      swatch: [28, 28],
      iconBtn: 40,
      chip: '28px',
    })
  })
})
