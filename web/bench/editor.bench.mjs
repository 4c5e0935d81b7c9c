// Editor benchmark in Chromium: opening a note of 20,000 characters with 200 task items, and what
// one keystroke costs afterwards. Prints the median and the 90th percentile of each figure.
//
//   node web/bench/editor.bench.mjs [rounds]
import { startHarness } from '../editor/testing/browser-harness.mjs'

const ROUNDS = Number(process.argv[2] ?? 30)
const TASKS = 200
const TARGET_CHARS = 20_000

/** A note of about 20,000 characters: a title, 200 task items and paragraphs with some marks. */
function benchNoteHtml() {
  const line = (i) => `Task ${i}: check the shipment of parts for order ${1000 + i} and reply`
  const items = Array.from(
    { length: TASKS },
    (_, i) =>
      `<li data-checked="${i % 3 === 0}" data-type="taskItem"><label><input type="checkbox"${i % 3 === 0 ? ' checked="checked"' : ''}><span></span></label><div><p>${line(i)}</p></div></li>`,
  )
  let text = TASKS * line(100).length
  const paragraphs = []
  for (let i = 0; text < TARGET_CHARS; i++) {
    const p = `Paragraph ${i} with <strong>some bold</strong>, <em>italic</em> and <mark>marked</mark> words that fill the note.`
    paragraphs.push(`<p>${p}</p>`)
    text += p.replace(/<[^>]+>/g, '').length
  }
  return { html: `<h2>Weekly plan</h2><ul data-type="taskList">${items.join('')}</ul>${paragraphs.join('')}`, text }
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]
}

const harness = await startHarness()
try {
  const page = await harness.newPage()
  const { html, text } = benchNoteHtml()
  await page.evaluate(([h]) => window.harness.measure(h, 3), [html]) // warm-up, loads the editor chunk
  const times = await page.evaluate(([h, r]) => window.harness.measure(h, r), [html, ROUNDS])
  console.log(`editor benchmark: ${text} characters, ${TASKS} task items, ${ROUNDS} rounds (Chromium)`)
  for (const [name, values] of Object.entries(times)) {
    console.log(`  ${name.padEnd(18)} median ${percentile(values, 50).toFixed(2)} ms   p90 ${percentile(values, 90).toFixed(2)} ms`)
  }
  const serialise = percentile(times.serialiseAndBody, 50)
  console.log(`  target: serialise plus body under 4 ms -> ${serialise < 4 ? 'met' : 'NOT met'} (${serialise.toFixed(2)} ms)`)
} finally {
  await harness.close()
}
