import { describe, expect, test } from 'vitest'

import { noteSchema } from '../schema/document-model'
import { documentBody } from './body-text'
import { noteHtml } from './note-html'
import { readStoredHtml } from './stored-html'

const bodyOf = (html: string) => documentBody(readStoredHtml(noteSchema(), html))

describe('the plain-text body', () => {
  test.each([
    ['one paragraph', '<p>title</p>', 'title'],
    ['paragraphs', '<p>a</p><p>b</p>', 'a\nb'],
    ['an empty paragraph between two blocks', '<p>a</p><p></p><h2>b</h2>', 'a\nb'],
    ['hard breaks, repeated', '<p>a<br>b<br><br>c</p>', 'a\nb\nc'],
    ['a document that starts with a list', '<ul><li><p>x</p></li><li><p>y</p></li></ul>', '\nx\ny'],
    [
      'nested lists and a task list',
      '<p>t</p><ol><li><p>a</p><ul><li><p>b</p></li></ul></li></ol><ul data-type="taskList"><li data-type="taskItem" data-checked="true"><p>c</p></li></ul>',
      't\na\nb\nc',
    ],
    ['a horizontal rule and a quote', '<p>a</p><hr><blockquote><p>q</p></blockquote>', 'a\nq'],
    ['code keeps its inner line feeds but not empty lines', '<pre><code>x\n\ny</code></pre>', 'x\ny'],
    ['marks add no text', '<p><strong>b</strong><em>i</em><a href="https://a.b">l</a></p>', 'bil'],
    ['an emptied document', '<p></p>', ''],
  ])('%s', (_, html, body) => {
    expect(bodyOf(html)).toBe(body)
  })
})

describe('noteHtml', () => {
  test.each([
    ['html when present', { html: '<h2>x</h2>', body: 'other' }, '<h2>x</h2>'],
    ['an empty html counts as present', { html: '', body: 'text' }, ''],
    ['body lines as escaped paragraphs', { body: 'a<b\nc & d>' }, '<p>a&lt;b</p><p>c &amp; d&gt;</p>'],
    ['a blank line is an empty paragraph', { body: 'a\n\nb' }, '<p>a</p><p></p><p>b</p>'],
    ['only line feeds split lines', { body: 'a\r\nb' }, '<p>a\r</p><p>b</p>'],
    ['an empty body', { body: '' }, ''],
    ['no body', {}, ''],
  ])('%s', (_, note, html) => {
    expect(noteHtml(note)).toBe(html)
  })

  test('a body opens with runs of blanks folded and markup kept as text', () => {
    const doc = readStoredHtml(noteSchema(), noteHtml({ body: 'a   b\n<script>x</script>' }))
    expect(documentBody(doc)).toBe('a b\n<script>x</script>')
  })
})
