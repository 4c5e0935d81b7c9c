// The library inside the desktop program (WebKitGTK), with 1,000 and 10,000 notes of about 500
// bytes each in "notes.json" and no bars: the time from asking for the library to its first list,
// the first list from the page's own start, and a search keystroke to the updated list, beside
// the same page's figures in Chromium (web/bench/library.bench.mjs, as measured in the issue).
// Targets: keystroke median ≤ 16 ms at 1,000 and ≤ 50 ms at 10,000 notes, open ≤ 400 ms.
//   bash tests/e2e/run.sh --bench library_search
// WISPLET_BENCH_OPENS=N launches the program N times per size and opens the library in each
// (the keystrokes only in the first): the spread of the open time, and of the page's own document
// load, since an open that is late now and then shows only over many launches.

import { invoke, makeHome, removeHome, start, stop, waitFor, writeNotesFile } from '../lib/program.mjs'
import { median, percentile } from './measure.mjs'
import { typeInto } from '../../../../web/bench/search-keystroke.mjs'

const SIZES = (process.env.WISPLET_BENCH_LIBRARY ?? '1000,10000').split(',').map(Number)
const ROUNDS = Number(process.env.WISPLET_BENCH_ROUNDS ?? 5)
const OPENS = Math.max(1, Number(process.env.WISPLET_BENCH_OPENS ?? 1))
const TARGET = { 1000: 16, 10000: 50 }
const TARGET_OPEN_MS = 400
const CHROMIUM = { 1000: 5.5, 10000: 17.6 }
const BEFORE_OPEN = '800–1,700'

let seed = 4_102
const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648)
const pick = (list) => list[Math.floor(random() * list.length)]
const WORDS = ['회의', '장보기', '프로젝트', '일정', '메모', 'release', 'budget', 'draft', '아이디어', '운동',
  'meeting', 'travel', '독서', '정리', 'review', '계획', '주간', 'call', '가족', 'shipping', 'planning']
const TAGS = Array.from({ length: 20 }, (_, i) => (i % 2 ? `tag${i}` : `태그${i}`))

function makeNote(i, now) {
  let body = `${pick(WORDS)} ${pick(WORDS)} ${i}`
  while (Buffer.byteLength(body) < 330) body += `${random() < 0.2 ? '\n' : ' '}${pick(WORDS)}`
  return {
    id: `bench-${i}`, body, tags: [...new Set(Array.from({ length: Math.floor(random() * 3) }, () => pick(TAGS)))],
    pinned: random() < 0.03, deleted: random() < 0.05, hidden: true,
    createdAt: now - i * 60_000, updatedAt: now - Math.floor(random() * 90 * 86_400_000),
  }
}

// The page notes when the frame that shows its first cards or rows has been drawn, on the
// machine's clock. Asking the page whether they are there would instead wait for whatever the
// page does next: after the first frame the library loads the whole list, whose parsing holds
// the page for a while with the rows long on screen. Answers false until then, and 'late' when
// the rows were there before the watch began (the time the answer came is the figure then).
const WATCH_FIRST_ROWS = `
  const rowsShown = () => document.querySelector('.card, .nl-item') !== null
  if (!window.benchFirstRows) {
    window.benchFirstRows = { at: rowsShown() ? 'late' : false }
    if (!window.benchFirstRows.at) {
      const observer = new MutationObserver(() => {
        if (!rowsShown()) return
        observer.disconnect()
        requestAnimationFrame(() => setTimeout(() => { window.benchFirstRows.at = performance.timeOrigin + performance.now() }))
      })
      observer.observe(document, { childList: true, subtree: true })
    }
  }
  return window.benchFirstRows.at`

const figure = (values) => `median ${median(values).toFixed(1)} ms, p90 ${percentile(values, 90).toFixed(1)} ms`

// Asks for the library and waits for its first list drawn: the time from the ask, whether the
// page was seen only late, and how long the page's own document took to arrive.
async function openLibrary(auto) {
  const askedAt = Date.now()
  const asked = await invoke(auto, 'sync', 'open_library')
  if (!asked.ok) throw new Error(JSON.stringify(asked))
  const drawnAt = await waitFor('the first list', () => auto.eval('library', WATCH_FIRST_ROWS).catch(() => false),
    { timeout: 60000, every: 5 })
  const openMs = Math.round((drawnAt === 'late' ? Date.now() : drawnAt) - askedAt)
  const documentMs = await auto.eval('library', "return performance.getEntriesByType('navigation')[0].responseEnd")
  return { openMs, late: drawnAt === 'late', documentMs }
}

const spread = (values) => `min ${Math.min(...values)}, median ${median(values)}, p90 ${percentile(values, 90)}, max ${Math.max(...values)}`

async function measureOpens(count, first) {
  const opens = [first]
  for (let launch = 1; launch < OPENS; launch++) {
    const home = makeHome()
    writeNotesFile(home, Array.from({ length: count }, (_, i) => makeNote(i, Date.now())))
    const program = await start(home)
    try {
      opens.push(await openLibrary(program.automation))
    } finally {
      await stop(program)
      removeHome(home)
    }
  }
  const times = opens.map((o) => o.openMs)
  const documents = opens.map((o) => Math.round(o.documentMs))
  console.log(`  open over ${OPENS} launches: ${spread(times)} ms; over ${TARGET_OPEN_MS} ms: ${times.filter((t) => t > TARGET_OPEN_MS).length}` +
    `${opens.some((o) => o.late) ? ' (some seen late: upper bounds)' : ''}`)
  console.log(`    the page's document arrived after ${spread(documents)} ms`)
  console.log(`    every open: ${times.join(' ')}`)
}

async function measure(count) {
  const home = makeHome()
  const now = Date.now()
  writeNotesFile(home, Array.from({ length: count }, (_, i) => makeNote(i, now)))
  const program = await start(home)
  let first
  try {
    const auto = program.automation
    first = await openLibrary(auto)
    const { openMs, late } = first
    const inPage = await auto.eval('library', 'return performance.now()')
    const changed = []
    const all = []
    const frames = []
    for (let round = 0; round < ROUNDS; round++) {
      for (const word of ['4217', 'planning', '회의 정리', 'tag1']) {
        const steps = [...Array(word.length).keys()].map((i) => word.slice(0, i + 1))
        for (const text of [...steps, ...steps.slice(0, -1).reverse(), '']) {
          const { update, frame, changed: didChange } = await auto.eval('library', `return await (${typeInto})(${JSON.stringify(text)})`)
          all.push(update)
          if (didChange) {
            changed.push(update)
            frames.push(frame)
          }
        }
      }
    }
    const keystroke = median(changed)
    console.log(`library in the desktop program: ${count.toLocaleString('en')} notes`)
    console.log(`  open to the first list drawn ${openMs} ms${late ? ' (seen late: an upper bound)' : ''} (the page had run ${inPage.toFixed(0)} ms when asked after) ` +
      `(target ≤ ${TARGET_OPEN_MS}, ${openMs <= TARGET_OPEN_MS ? 'met' : 'NOT met'}; before this work ${BEFORE_OPEN})`)
    console.log(`  search keystroke → list ${figure(all)} (all ${all.length} keystrokes)`)
    console.log(`    that changed the list ${figure(changed)} (${changed.length} keystrokes) ` +
      `(target ≤ ${TARGET[count]}, ${keystroke <= TARGET[count] ? 'met' : 'NOT met'}; Chromium ${CHROMIUM[count] ?? '?'} ms; before this work 40–132 ms)`)
    console.log(`      to the frame after it ${figure(frames)}`)
  } finally {
    await stop(program)
    removeHome(home)
  }
  if (OPENS > 1) await measureOpens(count, first)
}

for (const count of SIZES) await measure(count)
