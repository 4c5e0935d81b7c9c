// Benchmark of the notes helpers that run on every render of the library: the search and tag
// filter with the tag counts over 10,000 notes (target: under 8 ms together), and the merge of two
// 10,000-note lists that every reload does. Prints the median and the 90th percentile.
//
//   node web/bench/notes.bench.mjs [rounds]
import { fileURLToPath } from 'node:url'
import { performance } from 'node:perf_hooks'
import { createServer } from 'vite'

const ROUNDS = Number(process.argv[2] ?? 60)
const NOTES = 10_000
const TARGET_MS = 8

// The modules are TypeScript; Vite's server loads them as the page would, without a browser.
const server = await createServer({
  root: fileURLToPath(new URL('..', import.meta.url)),
  configFile: false,
  logLevel: 'error',
  server: { middlewareMode: true, hmr: false, ws: false },
  appType: 'custom',
})
const { filterNotes, tagCounts } = await server.ssrLoadModule('/core/note-text.ts')
const { mergeById } = await server.ssrLoadModule('/core/note-merge.ts')
await server.close()

// A fixed pseudo-random sequence, so every run measures the same notes.
let seed = 20_261_215
const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648)
const pick = (list) => list[Math.floor(random() * list.length)]

const WORDS = ['회의', '장보기', '프로젝트', '일정', '메모', 'release', 'budget', 'draft', '아이디어',
  '운동', 'Meeting', 'travel', '독서', '정리', 'review', '계획', '주간', 'call', '가족', 'ship']
const TAGS = Array.from({ length: 40 }, (_, i) => (i % 2 ? `tag${i}` : `태그${i}`))

function makeNote(i, updatedAt) {
  const lines = Array.from({ length: 3 + Math.floor(random() * 8) }, () =>
    Array.from({ length: 4 + Math.floor(random() * 10) }, () => pick(WORDS)).join(' '))
  return {
    id: `note-${i}`,
    body: lines.join('\n'),
    tags: Array.from({ length: Math.floor(random() * 4) }, () => pick(TAGS)),
    pinned: random() < 0.05,
    deleted: random() < 0.1,
    createdAt: 1_700_000_000_000 + i,
    updatedAt,
  }
}

const notes = Array.from({ length: NOTES }, (_, i) =>
  makeNote(i, 1_700_000_000_000 + Math.floor(random() * 1e9)))
// The second list shares half the ids, with newer and older copies mixed, and adds 5,000 new ones.
const incoming = Array.from({ length: NOTES }, (_, i) => {
  const id = i < NOTES / 2 ? i * 2 : NOTES + i
  return makeNote(id, 1_700_000_000_000 + Math.floor(random() * 1e9))
})

function measure(run, prepare = () => undefined) {
  for (let i = 0; i < 5; i++) run(prepare())
  const times = []
  for (let i = 0; i < ROUNDS; i++) {
    const input = prepare()
    const start = performance.now()
    run(input)
    times.push(performance.now() - start)
  }
  times.sort((a, b) => a - b)
  const at = (p) => times[Math.min(times.length - 1, Math.floor(p * times.length))]
  return { median: at(0.5), p90: at(0.9) }
}

// Fresh copies of the notes, as after a reload: nothing of them has been searched before.
const freshCopies = () => notes.map((note) => ({ ...note }))

const cases = [
  ['filterNotes (query "회의") + tagCounts', () => {
    filterNotes(notes, { query: '회의', tags: [], trash: false })
    tagCounts(notes)
  }, TARGET_MS],
  ['  the same, first search after a reload', (fresh) => {
    filterNotes(fresh, { query: '회의', tags: [], trash: false })
    tagCounts(fresh)
  }, null, freshCopies],
  ['filterNotes (two tags, no query) + tagCounts', () => {
    filterNotes(notes, { query: '', tags: ['태그2', 'tag3'], trash: false })
    tagCounts(notes)
  }, TARGET_MS],
  ['filterNotes (trash, query "review") + tagCounts', () => {
    filterNotes(notes, { query: 'review', tags: [], trash: true })
    tagCounts(notes)
  }, TARGET_MS],
  ['mergeById (10,000 + 10,000 notes)', () => mergeById(notes, incoming), null],
]

console.log(`notes helpers over ${NOTES} notes, ${ROUNDS} rounds (ms)`)
let missed = false
for (const [name, run, target, prepare] of cases) {
  const { median, p90 } = measure(run, prepare)
  const verdict = target === null ? '' : median < target ? `  (target < ${target} ms: met)` : `  (target < ${target} ms: MISSED)`
  if (target !== null && median >= target) missed = true
  console.log(`  ${name.padEnd(48)} median ${median.toFixed(2).padStart(6)}  p90 ${p90.toFixed(2).padStart(6)}${verdict}`)
}
process.exitCode = missed ? 1 : 0
