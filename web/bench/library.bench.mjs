// Library benchmark in Chromium, on the built hosted web app with 1,000 and 10,000 notes of about
// 500 bytes each and 20 tags in its browser storage: time from navigation to the first rendered
// list, from a search keystroke to the updated list (targets: median under 16 ms for 1,000 notes,
// under 50 ms for 10,000), switching between cards and list, and the page's memory. Prints the
// median and the 90th percentile of each figure.
//
//   node web/bench/library.bench.mjs [rounds]
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

import { build } from 'vite'

import { launchChromium, serveStatic } from '../../tests/e2e/browser/support/browser.mjs'
import { typeInto } from './search-keystroke.mjs'

const ROUNDS = Number(process.argv[2] ?? 20)
const SIZES = [1_000, 10_000]
const TARGETS = { 1_000: 16, 10_000: 50 }

// A fixed pseudo-random sequence, so every run measures the same notes.
let seed = 4_102
const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648)
const pick = (list) => list[Math.floor(random() * list.length)]

const WORDS = ['회의', '장보기', '프로젝트', '일정', '메모', 'release', 'budget', 'draft', '아이디어', '운동',
  'meeting', 'travel', '독서', '정리', 'review', '계획', '주간', 'call', '가족', 'shipping', 'planning']
const TAGS = Array.from({ length: 20 }, (_, i) => (i % 2 ? `tag${i}` : `태그${i}`))
const COLORS = ['yellow', 'orange', 'pink', 'purple', 'blue', 'green', 'gray', 'navy']

/** One note whose stored JSON is about 500 bytes (UTF-8). */
function makeNote(i, now) {
  let body = `${pick(WORDS)} ${pick(WORDS)} ${i}`
  while (Buffer.byteLength(body) < 330) body += `${random() < 0.2 ? '\n' : ' '}${pick(WORDS)}`
  const tags = [...new Set(Array.from({ length: Math.floor(random() * 3) }, () => pick(TAGS)))]
  return {
    id: `bench-${i}`,
    body,
    tags,
    pinned: random() < 0.03,
    deleted: random() < 0.05,
    color: pick(COLORS),
    createdAt: now - i * 60_000,
    updatedAt: now - Math.floor(random() * 90 * 86_400_000),
  }
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]
}
const figure = (values) => `median ${percentile(values, 50).toFixed(1)} ms   p90 ${percentile(values, 90).toFixed(1)} ms`

// Runs in the page before its own script: notes the moment the first row or card is in the
// document, and the frame after it.
function watchFirstList() {
  new MutationObserver((_, observer) => {
    if (!document.querySelector('.card, .nl-item')) return
    observer.disconnect()
    window.__firstList = performance.now()
    requestAnimationFrame(() => setTimeout(() => (window.__firstListPainted = performance.now())))
  }).observe(document, { childList: true, subtree: true })
}

// In the page: one keystroke's new search text, the time until React has committed (it does so
// in a task queued by the event at the latest) and the browser has laid the list out again, and
// the time until the frame after that.
async function toggleLayout() {
  const afterQueuedWork = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel()
      channel.port1.onmessage = resolve
      channel.port2.postMessage(null)
    })
  const wasList = document.querySelector('.note-list') !== null
  const start = performance.now()
  document.querySelector('.list-head button[aria-label$="로 보기"]').click()
  await afterQueuedWork()
  void document.querySelector('.list-scroll').getBoundingClientRect().height
  const laidOut = performance.now()
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)))
  return { update: laidOut - start, switched: (document.querySelector('.note-list') !== null) !== wasList }
}

async function measure(browser, url, count) {
  const now = Date.now()
  const notes = Array.from({ length: count }, (_, i) => makeNote(i, now))
  const json = JSON.stringify(notes)
  const page = await browser.newPage()
  await page.setViewportSize({ width: 1280, height: 800 })
  await page.addInitScript(watchFirstList)
  await page.goto(url)
  await page.evaluate((text) => {
    localStorage.setItem('wisplet.notes', text)
    localStorage.setItem('wisplet.view', 'cards')
  }, json)

  const firstList = []
  const firstPaint = []
  for (let round = 0; round < Math.min(ROUNDS, 10); round++) {
    await page.reload()
    await page.waitForFunction(() => window.__firstListPainted !== undefined)
    const [shown, painted] = await page.evaluate(() => [window.__firstList, window.__firstListPainted])
    firstList.push(shown)
    firstPaint.push(painted)
  }

  // Typing a word letter by letter and taking it back again, over and over.
  const typed = []
  const framed = []
  const changedTyped = []
  const words = ['4217', 'planning', '회의 정리', 'tag1']
  for (let round = 0; round < ROUNDS; round++) {
    for (const word of words) {
      const steps = [...Array(word.length).keys()].map((i) => word.slice(0, i + 1))
      for (const text of [...steps, ...steps.slice(0, -1).reverse(), '']) {
        const { update, frame, changed } = await page.evaluate(typeInto, text)
        typed.push(update)
        framed.push(frame)
        if (changed) changedTyped.push(update)
      }
    }
  }

  const switched = []
  for (let round = 0; round < ROUNDS * 2; round++) {
    const { update, switched: done } = await page.evaluate(toggleLayout)
    if (!done) throw new Error('the layout toggle did not switch the layout')
    switched.push(update)
  }

  const cdp = await page.context().newCDPSession(page)
  await cdp.send('HeapProfiler.collectGarbage')
  await cdp.send('Performance.enable')
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]))
  const drawn = await page.evaluate(() => document.querySelectorAll('.card, .nl-item').length)
  await page.close()

  const target = TARGETS[count]
  // The keystrokes that changed what is on screen are the ones that cost the most; the target
  // is taken on them.
  const median = percentile(changedTyped, 50)
  console.log(`library benchmark: ${count.toLocaleString('en')} notes, ${(Buffer.byteLength(json) / count).toFixed(0)} bytes each in storage, ${TAGS.length} tags (Chromium)`)
  console.log(`  first list in the document  ${figure(firstList)}  (from navigation start)`)
  console.log(`  first list on screen        ${figure(firstPaint)}`)
  console.log(`  search keystroke → list     ${figure(typed)}  (all ${typed.length} keystrokes)`)
  console.log(`    that changed the list     ${figure(changedTyped)}  (${changedTyped.length} keystrokes)`)
  console.log(`  keystroke → next frame      ${figure(framed)}`)
  console.log(`  cards ⇄ list                ${figure(switched)}`)
  console.log(`  memory: JS heap ${(metrics.JSHeapUsedSize / 1_048_576).toFixed(1)} MiB used of ${(metrics.JSHeapTotalSize / 1_048_576).toFixed(1)} MiB, ${metrics.Nodes} DOM nodes, ${drawn} rows drawn`)
  console.log(`  target: median of the keystrokes that changed the list under ${target} ms -> ${median < target ? 'met' : 'NOT met'} (${median.toFixed(1)} ms)`)
}

const outDir = await mkdtemp(join(tmpdir(), 'library-bench-'))
await build({ configFile: fileURLToPath(new URL('../../vite.config.ts', import.meta.url)), logLevel: 'warn', build: { outDir, emptyOutDir: true } })
const server = await serveStatic(outDir)
const browser = await launchChromium()
try {
  for (const count of SIZES) await measure(browser, `http://127.0.0.1:${server.address().port}/`, count)
} finally {
  await browser.close()
  await new Promise((resolve) => server.close(resolve))
  await rm(outDir, { recursive: true, force: true })
}
