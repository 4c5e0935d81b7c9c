// The rich-text editor in a real browser: typing rules, keys, pasting, task checkboxes, and how
// opening and outside changes interact with what gets saved.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'

import { startHarness } from '../../../web/editor/testing/browser-harness.mjs'

let harness
before(async () => {
  harness = await startHarness()
})
after(async () => {
  await harness?.close()
})

const LINK = 'target="_blank" rel="noopener noreferrer nofollow"'
const TASK = (checked, text) =>
  `<li data-checked="${checked}" data-type="taskItem"><label><input type="checkbox"${checked ? ' checked="checked"' : ''}><span></span></label><div><p>${text}</p></div></li>`

/** Opens `note` in the harness with the editor focused and waits for the editing surface. */
async function open(page, note, options = {}) {
  await page.evaluate(([n, o]) => window.harness.open(n, o), [note, options])
  await page.waitForSelector('.rich-body .ProseMirror')
  if (options.autoFocus !== false && !options.readOnly) {
    await page.waitForFunction(() => document.activeElement?.classList.contains('ProseMirror'))
  }
}

const editorHtml = (page) => page.evaluate(() => document.querySelector('.ProseMirror').editor.getHTML())
const updates = (page) => page.evaluate(() => window.harness.updates)
const lastSaved = async (page) => (await updates(page)).at(-1)?.patch

/** Types `keys`: text is typed, `{Name}` presses a key (with modifiers, e.g. {Control+b}). */
async function typeKeys(page, keys) {
  for (const part of keys.split(/(\{[^}]+\})/)) {
    if (part.startsWith('{')) await page.keyboard.press(part.slice(1, -1))
    else if (part) await page.keyboard.type(part)
  }
}

async function paste(page, data) {
  await page.evaluate((d) => {
    const transfer = new DataTransfer()
    for (const [type, value] of Object.entries(d)) transfer.setData(type, value)
    document
      .querySelector('.ProseMirror')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }))
  }, data)
}

describe('typing rules', () => {
  const cases = [
    ['# ', 'x', '<h1>x</h1>'],
    ['###### ', 'x', '<h6>x</h6>'],
    ['> ', 'q', '<blockquote><p>q</p></blockquote>'],
    ['- ', 'a', '<ul><li><p>a</p></li></ul>'],
    ['+ ', 'a', '<ul><li><p>a</p></li></ul>'],
    ['* ', 'a', '<ul><li><p>a</p></li></ul>'],
    ['3. ', 'c', '<ol start="3"><li><p>c</p></li></ol>'],
    ['[ ] ', 't', `<ul data-type="taskList">${TASK(false, 't')}</ul>`],
    ['[] ', 't', `<ul data-type="taskList">${TASK(false, 't')}</ul>`],
    ['[x] ', 't', `<ul data-type="taskList">${TASK(true, 't')}</ul>`],
    ['```js ', 'let', '<pre><code class="language-js">let</code></pre>'],
    ['~~~ ', 'x', '<pre><code>x</code></pre>'],
    ['___ ', '', '<hr><p></p>'],
    ['*** ', '', '<hr><p></p>'],
    ['---', '', '<hr><p></p>'],
    ['a **b** ', '', '<p>a <strong>b</strong> </p>'],
    ['a __b__ ', '', '<p>a <strong>b</strong> </p>'],
    ['a *i* ', '', '<p>a <em>i</em> </p>'],
    ['a _i_ ', '', '<p>a <em>i</em> </p>'],
    ['a ~~s~~ ', '', '<p>a <s>s</s> </p>'],
    ['a `c` ', '', '<p>a <code>c</code> </p>'],
    ['a ==h== ', '', '<p>a <mark>h</mark> </p>'],
  ]
  for (const [typed, then, html] of cases) {
    test(JSON.stringify(typed + then), async () => {
      const page = await harness.newPage()
      await open(page, { id: 'n', html: '' })
      await typeKeys(page, typed + then)
      assert.equal(await editorHtml(page), html)
      assert.equal((await lastSaved(page)).html, html)
      await page.close()
    })
  }

  test('addresses typed with a blank become links under the scheme rules', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '' })
    await typeKeys(page, 'see example.com and me@example.org and https://a.io/x and 10.0.0.1 and localhost end')
    assert.equal(
      await editorHtml(page),
      `<p>see <a ${LINK} href="http://example.com">example.com</a> and <a ${LINK} href="mailto:me@example.org">me@example.org</a>` +
        ` and <a ${LINK} href="https://a.io/x">https://a.io/x</a> and 10.0.0.1 and localhost end</p>`,
    )
    await page.close()
  })
})

describe('keys', () => {
  const cases = [
    ['word{Control+a}{Control+b}', '<p><strong>word</strong></p>'],
    ['word{Control+a}{Control+i}', '<p><em>word</em></p>'],
    ['word{Control+a}{Control+u}', '<p><u>word</u></p>'],
    ['word{Control+a}{Control+Shift+s}', '<p><s>word</s></p>'],
    ['word{Control+a}{Control+e}', '<p><code>word</code></p>'],
    ['word{Control+a}{Control+Shift+h}', '<p><mark>word</mark></p>'],
    ['word{Control+a}{Control+b}{Control+e}', '<p><code>word</code></p>'],
    ['q{Control+Shift+b}', '<blockquote><p>q</p></blockquote>'],
    ['c{Control+Alt+c}', '<pre><code>c</code></pre>'],
    ['h{Control+Alt+1}', '<h1>h</h1>'],
    ['h{Control+Alt+6}', '<h6>h</h6>'],
    ['h{Control+Alt+3}{Control+Alt+0}', '<p>h</p>'],
    ['l{Control+Shift+8}', '<ul><li><p>l</p></li></ul>'],
    ['l{Control+Shift+7}', '<ol><li><p>l</p></li></ol>'],
    ['l{Control+Shift+9}', `<ul data-type="taskList">${TASK(false, 'l')}</ul>`],
    ['a{Shift+Enter}b{Control+Enter}c', '<p>a<br>b<br>c</p>'],
    ['- a{Enter}b', '<ul><li><p>a</p></li><li><p>b</p></li></ul>'],
    ['- a{Enter}b{Tab}', '<ul><li><p>a</p><ul><li><p>b</p></li></ul></li></ul>'],
    ['- a{Enter}b{Tab}{Shift+Tab}', '<ul><li><p>a</p></li><li><p>b</p></li></ul>'],
    ['[x] a{Enter}b{Tab}', `<ul data-type="taskList"><li data-checked="true" data-type="taskItem"><label><input type="checkbox" checked="checked"><span></span></label><div><p>a</p><ul data-type="taskList">${TASK(false, 'b')}</ul></div></li></ul>`],
    ['ab{Control+z}', '<p></p>'],
    ['ab{Control+z}{Control+Shift+z}', '<p>ab</p>'],
    ['ab{Control+z}{Control+y}', '<p>ab</p>'],
  ]
  for (const [keys, html] of cases) {
    test(keys, async () => {
      const page = await harness.newPage()
      await open(page, { id: 'n', html: '' })
      await typeKeys(page, keys)
      assert.equal(await editorHtml(page), html)
      await page.close()
    })
  }

  test('undo steps are grouped by pauses of half a second', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '' })
    await typeKeys(page, 'one')
    await page.waitForTimeout(700)
    await typeKeys(page, ' two{Control+z}')
    assert.equal(await editorHtml(page), '<p>one</p>')
    await page.close()
  })
})

describe('pasting', () => {
  test('plain-text numbered lines become an ordered list of their style', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '' })
    await paste(page, { 'text/plain': 'b) two\nc) three\n\nd) four' })
    assert.equal(
      await editorHtml(page),
      '<ol start="2" type="a"><li><p>two</p></li><li><p>three</p></li><li><p>four</p></li></ol>',
    )
    await page.close()
  })

  test('lines whose markers skip stay paragraphs', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '' })
    await paste(page, { 'text/plain': '1. one\n3. three' })
    assert.equal(await editorHtml(page), '<p>1. one</p><p>3. three</p>')
    await page.close()
  })

  test('an address pasted over a selection links it; addresses in pasted text become links', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '<p>docs</p>' })
    await page.keyboard.press('Control+a')
    await paste(page, { 'text/plain': 'https://example.org/docs' })
    assert.equal(await editorHtml(page), `<p><a ${LINK} href="https://example.org/docs">docs</a></p>`)
    await open(page, { id: 'm', html: '' })
    await paste(page, { 'text/plain': 'see www.example.net now' })
    assert.equal(await editorHtml(page), `<p>see <a ${LINK} href="http://www.example.net">www.example.net</a> now</p>`)
    await page.close()
  })

  test('pasted HTML goes through the reading rules', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '' })
    await paste(page, {
      'text/html': '<b>bold</b> <span style="font-style:italic">it</span><script>window.pwned=1</script><a href="javascript:window.pwned=1">x</a>',
      'text/plain': 'bold it x',
    })
    assert.equal(await editorHtml(page), '<p><strong>bold</strong> <em>it</em>x</p>')
    assert.equal(await page.evaluate(() => window.pwned), undefined)
    await page.close()
  })
})

describe('stored HTML in the browser', () => {
  test('a highlight from the toolbar is written in the style object model form and reads back', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '<p>word</p>' })
    await page.keyboard.press('Control+a')
    await page.dispatchEvent('button[title="형광펜"]', 'mousedown')
    await page.dispatchEvent('button.pen[title="초록"]', 'mousedown')
    const html = '<p><mark data-color="#b9f6ca" style="background-color: rgb(185, 246, 202); color: inherit;">word</mark></p>'
    assert.equal((await lastSaved(page)).html, html)
    await open(page, { id: 'm', html })
    assert.equal(await editorHtml(page), html)
    assert.equal(
      await page.evaluate(() => {
        const editor = document.querySelector('.ProseMirror').editor
        editor.commands.setTextSelection(2)
        return editor.getAttributes('highlight').color
      }),
      '#b9f6ca',
    )
    await page.close()
  })

  test('a click on a link does not open it', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: `<p><a href="https://example.org/">link</a></p>` })
    let popups = 0
    page.context().on('page', () => popups++)
    await page.click('.ProseMirror a')
    await page.waitForTimeout(200)
    assert.equal(popups, 0)
    assert.equal(new URL(page.url()).host, new URL(harness.url).host)
    await page.close()
  })
})

describe('task checkboxes', () => {
  const html = `<ul data-type="taskList">${TASK(false, 'one')}</ul>`

  test('a click toggles the item', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html })
    await page.click('.ProseMirror input[type=checkbox]')
    assert.equal((await lastSaved(page)).html, `<ul data-type="taskList">${TASK(true, 'one')}</ul>`)
    assert.equal(await page.isChecked('.ProseMirror input[type=checkbox]'), true)
    await page.close()
  })

  test('a click in a read-only editor is undone', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html }, { readOnly: true })
    await page.click('.ProseMirror input[type=checkbox]')
    assert.equal(await page.isChecked('.ProseMirror input[type=checkbox]'), false)
    assert.deepEqual(await updates(page), [])
    assert.equal(await editorHtml(page), html)
    await page.close()
  })
})

describe('opening and outside changes', () => {
  test("the editor's script loads on first use, with an empty editor block until then", async () => {
    const page = await harness.newPage()
    const editorChunk = (url) => /\/RichEditor-[^/]*\.js$/.test(url)
    const loaded = () => page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name))
    assert.equal((await loaded()).some(editorChunk), false)
    let release
    const held = new Promise((resolve) => (release = resolve))
    await page.route(editorChunk, async (route) => {
      await held
      await route.continue()
    })
    await page.evaluate(() => window.harness.open({ id: 'n', html: '<p>x</p>' }))
    await page.waitForSelector('.editor > .rich', { state: 'attached' })
    assert.equal(await page.$eval('.editor > .rich', (rich) => rich.childElementCount), 0)
    release()
    await page.waitForSelector('.rich-body .ProseMirror')
    assert.equal((await loaded()).some(editorChunk), true)
    await page.close()
  })

  test('opening a note without html and placing the cursor writes nothing', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', body: 'a<b\nc   d' })
    await page.click('.ProseMirror p:first-child')
    await page.keyboard.press('ArrowRight')
    await page.click('.ProseMirror p:last-child')
    await page.waitForTimeout(100)
    assert.deepEqual(await updates(page), [])
    assert.equal(await editorHtml(page), '<p>a&lt;b</p><p>c d</p>')
    await page.close()
  })

  test('a change of the same note from outside waits while the editor has the focus', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '<p>mine</p>' })
    await typeKeys(page, '!')
    await page.evaluate(() => window.harness.changeFromOutside({ html: '<p>theirs</p>' }))
    assert.equal(await editorHtml(page), '<p>mine!</p>')
    await page.click('#elsewhere')
    await page.evaluate(() => window.harness.changeFromOutside({ html: '<p>theirs, later</p>' }))
    assert.equal(await editorHtml(page), '<p>theirs, later</p>')
    assert.deepEqual(
      (await updates(page)).map((u) => u.patch.html),
      ['<p>mine!</p>'],
    )
    await page.close()
  })

  test('the placeholder sits on the empty first block', async () => {
    const page = await harness.newPage()
    await open(page, { id: 'n', html: '' })
    const first = await page.$eval('.ProseMirror > p', (p) => [p.className, p.dataset.placeholder])
    assert.deepEqual(first, ['is-empty is-editor-empty', '첫 줄이 제목이 됩니다'])
    await page.close()
  })
})
