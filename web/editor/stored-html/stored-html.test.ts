import { describe, expect, test } from 'vitest'

import { noteSchema } from '../schema/document-model'
import { readStoredHtml, writeStoredHtml } from './stored-html'

const read = (html: string) => readStoredHtml(noteSchema(), html)
const reread = (html: string) => writeStoredHtml(read(html))

const TASK = (checked: boolean, inner: string) =>
  `<li data-checked="${checked}" data-type="taskItem"><label><input type="checkbox"${checked ? ' checked="checked"' : ''}><span></span></label><div>${inner}</div></li>`
const LINK_ATTRS = 'target="_blank" rel="noopener noreferrer nofollow"'

describe('what the editor writes reads back unchanged', () => {
  test.each([
    ['paragraph', '<p>plain text</p>'],
    ['empty paragraph between blocks', '<p>a</p><p></p><p>b</p>'],
    ...[1, 2, 3, 4, 5, 6].map((level) => [`heading ${level}`, `<h${level}>title</h${level}>`]),
    ['bullet list', '<ul><li><p>one</p></li><li><p>two</p><ul><li><p>nested</p></li></ul></li></ul>'],
    ['ordered list', '<ol><li><p>one</p></li></ol>'],
    ['ordered list with start and type', '<ol start="3" type="a"><li><p>c</p></li></ol>'],
    ['task list', `<ul data-type="taskList">${TASK(false, '<p>open</p>')}${TASK(true, '<p>done</p>')}</ul>`],
    [
      'nested task list',
      `<ul data-type="taskList">${TASK(false, `<p>parent</p><ul data-type="taskList">${TASK(true, '<p>child</p>')}</ul>`)}</ul>`,
    ],
    ['blockquote', '<blockquote><p>quoted</p><ul><li><p>item</p></li></ul></blockquote>'],
    ['code block', '<pre><code>let a = 1\n  indented  &lt;b&gt;</code></pre>'],
    ['code block with language', '<pre><code class="language-ts">x</code></pre>'],
    ['code block of one line feed', '<pre><code>\n</code></pre>'],
    ['horizontal rule', '<p>a</p><hr><p>b</p>'],
    ['hard break', '<p>a<br>b</p>'],
    ['bold', '<p><strong>b</strong></p>'],
    ['italic', '<p><em>i</em></p>'],
    ['underline', '<p><u>u</u></p>'],
    ['strike', '<p><s>s</s></p>'],
    ['code', '<p><code>c</code></p>'],
    ['bare highlight', '<p><mark>h</mark></p>'],
    ['link', `<p><a ${LINK_ATTRS} href="https://example.org/?a=1&amp;b=2">x</a></p>`],
    ['link with class and title', `<p><a ${LINK_ATTRS} class="c" href="/local" title="t">x</a></p>`],
    ['link holding bold holding italic', `<p><a ${LINK_ATTRS} href="https://a.b"><strong><em>x</em></strong></a></p>`],
    ['all other marks nested in order', '<p><strong><em><s><u><mark>x</mark></u></s></em></strong></p>'],
    ['escaped text and non-breaking space', '<p>&amp; &lt;tag&gt; a&nbsp;b "q"</p>'],
  ])('%s', (_, html) => {
    expect(reread(html)).toBe(html)
  })

  test('a coloured highlight keeps its colour as given', () => {
    const doc = read('<p><mark data-color="#b9f6ca" style="background-color: rgb(185, 246, 202); color: inherit;">h</mark></p>')
    expect(doc.firstChild!.firstChild!.marks[0].attrs.color).toBe('#b9f6ca')
    const written = writeStoredHtml(doc)
    expect(written).toMatch(/^<p><mark data-color="#b9f6ca" style="background-color: [^;]+; color: inherit;">h<\/mark><\/p>$/)
    expect(reread(written)).toBe(written)
  })

  test('an empty fragment is one empty paragraph', () => {
    expect(reread('')).toBe('<p></p>')
  })
})

describe('reading foreign HTML', () => {
  test.each([
    ['b and i', '<p><b>b</b> <i>i</i></p>', '<p><strong>b</strong> <em>i</em></p>'],
    ['b and i styled normal are plain', '<p><b style="font-weight: normal">b</b><i style="font-style:normal">i</i></p>', '<p>bi</p>'],
    [
      'spans with font weight and style',
      '<p><span style="font-weight:700">a</span><span style="font-weight:bold">b</span><span style="font-style:italic">c</span><span style="font-weight:400">d</span></p>',
      '<p><strong>ab</strong><em>c</em>d</p>',
    ],
    ['weight 400 inside bold removes bold', '<p><strong>a<span style="font-weight:400">b</span></strong></p>', '<p><strong>a</strong>b</p>'],
    ['font-style normal inside italic removes italic', '<p><em>a<span style="font-style:normal">b</span></em></p>', '<p><em>a</em>b</p>'],
    ['underline and strike in one declaration', '<p><span style="text-decoration: underline line-through">x</span></p>', '<p><s><u>x</u></s></p>'],
    [
      'text decoration',
      '<p><span style="text-decoration: underline">u</span><span style="text-decoration: line-through">s</span></p>',
      '<p><u>u</u><s>s</s></p>',
    ],
    ['del and strike', '<p><del>a</del><strike>b</strike></p>', '<p><s>ab</s></p>'],
    ['ol type from its style', '<ol style="list-style-type: upper-roman"><li>x</li></ol>', '<ol type="I"><li><p>x</p></li></ol>'],
    [
      'ol type from the first li',
      '<ol><li style="list-style-type: lower-alpha">x</li><li>y</li></ol>',
      '<ol type="a"><li><p>x</p></li><li><p>y</p></li></ol>',
    ],
    ['ol type attribute 1 is not written', '<ol type="1" start="1"><li>x</li></ol>', '<ol><li><p>x</p></li></ol>'],
    ['ol start', '<ol start="4"><li>x</li></ol>', '<ol start="4"><li><p>x</p></li></ol>'],
    ['ol start that is not a number counts from 1', '<ol start="x"><li>x</li></ol>', '<ol><li><p>x</p></li></ol>'],
    ['div-wrapped blocks', '<div>one</div><div><div>two</div>three</div>', '<p>one</p><p>two</p><p>three</p>'],
    ['script, style and title dropped', '<p>a<script>alert(1)</script></p><style>p{}</style><title>t</title><p>b</p>', '<p>a</p><p>b</p>'],
    ['unknown inline elements keep their text', '<p><font color="red">red</font> <span>span</span></p>', '<p>red span</p>'],
    ['whitespace folded, a blank before a break kept', '<p>  a \n\t b  <br>  c   </p>', '<p>a b <br>c</p>'],
    ['blank after text ending in a blank', '<p>a <span> b</span></p>', '<p>a b</p>'],
    ['code block keeps every blank, carriage returns become line feeds', '<pre>a  b\r\nc\rd</pre>', '<pre><code>a  b\nc\nd</code></pre>'],
    ['code block language from the first language class', '<pre><code class="x language-py language-js">p</code></pre>', '<pre><code class="language-py">p</code></pre>'],
    ['task item checked when data-checked is empty', `<ul data-type="taskList"><li data-type="taskItem" data-checked=""><p>t</p></li></ul>`, `<ul data-type="taskList">${TASK(true, '<p>t</p>')}</ul>`],
    ['highlight colour from the last background-color', '<p><mark style="background-color: red; background-color: #00ff00">h</mark></p>', null],
    ['a colour that could break out of its style is not written', '<p><mark data-color="red; position: fixed">h</mark></p>', '<p><mark>h</mark></p>'],
    ['link without a target takes the defaults', '<p><a href="https://a.b">x</a></p>', `<p><a ${LINK_ATTRS} href="https://a.b">x</a></p>`],
    ['link keeps its own target and rel', '<p><a href="https://a.b" target="_self" rel="me">x</a></p>', '<p><a target="_self" rel="me" href="https://a.b">x</a></p>'],
  ])('%s', (_, html, expected) => {
    if (expected === null) {
      expect(read(html).firstChild!.firstChild!.marks[0].attrs.color).toBe('#00ff00')
    } else {
      expect(reread(html)).toBe(expected)
    }
  })

  test('a word-processor fragment opens as its text and structure', () => {
    const pasted =
      '<html><head><style>.x{}</style></head><body><div class="WordSection1">' +
      '<p class="MsoNormal"><b><span style="font-size:11pt">Heading</span></b></p>' +
      '<p class="MsoNormal"><span style="font-style:italic">slanted</span> and <span style="font-weight:normal">plain</span></p>' +
      '<ol style="list-style-type: lower-roman"><li><p>first</p></li></ol>' +
      '</div></body></html>'
    expect(reread(pasted)).toBe('<p><strong>Heading</strong></p><p><em>slanted</em> and plain</p><ol type="i"><li><p>first</p></li></ol>')
  })
})

describe('content rules of the document model', () => {
  test.each([
    ['code excludes every other mark', '<p><code><strong>a</strong></code><strong><code>b</code></strong></p>', '<p><code>ab</code></p>'],
    ['code blocks hold plain text only', '<pre><strong>x</strong><em>y</em></pre>', '<pre><code>xy</code></pre>'],
    // An item that opens with a list gets an empty first paragraph; the list that cannot follow it
    // there moves out after the item, keeping its text.
    ['a list item starts with a paragraph', '<ul><li><ul><li>x</li></ul></li></ul>', '<ul><li><p></p></li></ul><ul><li><p>x</p></li></ul>'],
    [
      'a task item starts with a paragraph',
      '<ul data-type="taskList"><li data-type="taskItem" data-checked="false"><div><ul data-type="taskList"><li data-type="taskItem" data-checked="true"><div><p>x</p></div></li></ul></div></li></ul>',
      `<ul data-type="taskList">${TASK(false, '<p></p>')}</ul><ul data-type="taskList">${TASK(true, '<p>x</p>')}</ul>`,
    ],
    ['a heading holds inline content only', '<h2>a<p>b</p></h2>', '<h2>a</h2><p>b</p>'],
  ])('%s', (_, html, expected) => {
    expect(reread(html)).toBe(expected)
  })
})

describe('link addresses', () => {
  test.each([
    ['javascript:alert(1)'],
    ['JavaScript:alert(1)'],
    [' java\tscript:alert(1)'],
    ['data:text/html,<script>alert(1)</script>'],
    ['vbscript:msgbox'],
    ['java1script:alert(1)'],
  ])('%s is read as plain text', (href) => {
    expect(reread(`<p><a href="${href.replace(/</g, '&lt;').replace(/"/g, '&quot;')}">x</a></p>`)).toBe('<p>x</p>')
  })

  test('a link mark with a disallowed address is written with an empty href', () => {
    const schema = noteSchema()
    const link = schema.marks.link.create({ href: 'javascript:alert(1)' })
    const doc = schema.node('doc', null, [schema.node('paragraph', null, [schema.text('x', [link])])])
    expect(writeStoredHtml(doc)).toBe(`<p><a ${LINK_ATTRS} href="">x</a></p>`)
  })
})
