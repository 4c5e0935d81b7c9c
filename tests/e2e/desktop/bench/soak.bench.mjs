// Soak of the desktop program: the library makes a note, types into it, trashes it, restores it,
// trashes it again and purges it, over and over, each step waiting for its bar to appear or go.
// After the warm-up it samples the memory of the program's own process and of its web processes
// after every cycle and prints the growth per cycle beside the target, with the failed cycles.
// The figure is the process's own (anonymous) memory: its PSS also holds its share of the shared
// libraries, which moves with whatever else runs on the machine. The web processes free a closed
// page's script objects, and the page with them, only at the engine's next full collection, so
// their memory climbs and falls back; the growth that counts is that of the low points (the least
// of each block of cycles), which a collection cannot take back. The plain slope is printed too.
// Target: flat after warm-up, < 5 KB a cycle.
//   bash tests/e2e/run.sh --bench soak
//   WISPLET_SOAK_CYCLES=300 WISPLET_SOAK_WARMUP=30 bash tests/e2e/run.sh --bench soak

import fs from 'node:fs'
import path from 'node:path'

import { clickOn } from '../lib/page-actions.mjs'
import { makeHome, removeHome, start, stop, waitFor, waitForPage } from '../lib/program.mjs'
import { treeMemory } from './measure.mjs'

const CYCLES = Number(process.env.WISPLET_SOAK_CYCLES ?? 100)
const WARMUP = Number(process.env.WISPLET_SOAK_WARMUP ?? 20)
const SAMPLE_EVERY = Number(process.env.WISPLET_SOAK_SAMPLE_EVERY ?? 1)
// Cycles whose least sample is one low point.
const BLOCK = Number(process.env.WISPLET_SOAK_BLOCK ?? 10)
const TARGET_KIB_PER_CYCLE = 5
const STEP_TIMEOUT = 15000

const barOf = async (auto, id) => (await auto.windows()).find((w) => w.label === `note-${id}`)

function storedNote(home, id) {
  try {
    return JSON.parse(fs.readFileSync(path.join(home.appData, 'notes.json'), 'utf8')).find((n) => n.id === id)
  } catch {
    return undefined // read while being replaced: asked again
  }
}

// The sidebar entries "모든 노트" and "휴지통 N" (the count follows the name).
const openSection = (auto, name) => auto.eval('library', `
  const found = [...document.querySelectorAll('.sidebar .nav')].find((e) => e.textContent.trim().startsWith(${JSON.stringify(name)}))
  if (!found) return false
  found.click()
  return true`)

const selectCard = (auto, id) => auto.eval('library', `
  const found = document.querySelector('[data-note-id=${JSON.stringify(id)}]') ??
    [...document.querySelectorAll('.card, .nl-item')].find((e) => e.textContent.includes(${JSON.stringify(id)}))
  if (!found) return false
  found.click()
  return true`)

// Text typed into the library's editor through the editor's own input handling.
const typeText = (auto, text) => auto.eval('library', `
  const editor = document.querySelector('.editor-col .ProseMirror')
  if (!editor) return false
  editor.focus()
  return document.execCommand('insertText', false, ${JSON.stringify(text)})`)

async function trashOpenNote(auto, id) {
  await waitFor('the more menu', () => clickOn(auto, 'library', '.editor-head .icon-btn', '더 보기'), { timeout: STEP_TIMEOUT })
  await waitFor('"휴지통으로"', () => clickOn(auto, 'library', '.more-menu [role=menuitem]', '휴지통으로'), { timeout: STEP_TIMEOUT })
  await waitFor('the bar to go', async () => !(await barOf(auto, id)), { timeout: STEP_TIMEOUT, every: 20 })
}

async function openInTrash(auto, word) {
  await waitFor('the trash', () => openSection(auto, '휴지통'), { timeout: STEP_TIMEOUT })
  await waitFor('the trashed note', () => selectCard(auto, word), { timeout: STEP_TIMEOUT, every: 20 })
}

async function cycle(home, auto, n) {
  const before = new Set((await auto.windows()).map((w) => w.label))
  await waitFor('"+ 새 노트"', () => clickOn(auto, 'library', '.new-btn'), { timeout: STEP_TIMEOUT })
  const bar = await waitFor('the new bar', async () =>
    (await auto.windows()).find((w) => w.label.startsWith('note-') && !before.has(w.label) && w.visible),
  { timeout: STEP_TIMEOUT, every: 20 })
  const id = bar.label.slice('note-'.length)
  const word = `soak${n}x`
  await waitFor('the editor', () => typeText(auto, `${word} typed into the library`), { timeout: STEP_TIMEOUT, every: 20 })
  await waitFor('the text saved', () => storedNote(home, id)?.body?.includes(word), { timeout: STEP_TIMEOUT, every: 20 })

  await trashOpenNote(auto, id)
  await openInTrash(auto, word)
  await waitFor('"복원"', () => clickOn(auto, 'library', '.editor-head .text-btn', '복원'), { timeout: STEP_TIMEOUT })
  await waitFor('the bar back', async () => (await barOf(auto, id))?.visible === true, { timeout: STEP_TIMEOUT, every: 20 })

  await waitFor('all notes', () => openSection(auto, '모든 노트'), { timeout: STEP_TIMEOUT })
  await waitFor('the restored note', () => selectCard(auto, word), { timeout: STEP_TIMEOUT, every: 20 })
  await trashOpenNote(auto, id)
  await openInTrash(auto, word)
  await waitFor('"영구 삭제"', () => clickOn(auto, 'library', '.editor-head .text-btn', '영구 삭제'), { timeout: STEP_TIMEOUT })
  await waitFor('the confirmation', () => clickOn(auto, 'library', '.modal.confirm .primary', '영구 삭제'), { timeout: STEP_TIMEOUT })
  // A purged note stays in the file as an emptied tombstone, for the other devices.
  await waitFor('the note purged', () => storedNote(home, id)?.purged === true, { timeout: STEP_TIMEOUT, every: 20 })
  await waitFor('all notes', () => openSection(auto, '모든 노트'), { timeout: STEP_TIMEOUT })
}

/** Least-squares slope of y over x. */
function slope(points) {
  const n = points.length
  const mx = points.reduce((s, p) => s + p.x, 0) / n
  const my = points.reduce((s, p) => s + p.y, 0) / n
  const sxx = points.reduce((s, p) => s + (p.x - mx) ** 2, 0)
  return sxx === 0 ? 0 : points.reduce((s, p) => s + (p.x - mx) * (p.y - my), 0) / sxx
}

// The program's own process, and its web processes (the pages' script engines and their DOM).
function sample(pid) {
  const memory = treeMemory(pid)
  const shell = memory.parts.find((p) => p.pid === pid)
  const web = memory.parts.filter((p) => p.name.startsWith('WebKitWebProces'))
  return {
    shellKiB: shell?.pssKiB ?? 0,
    webKiB: web.reduce((s, p) => s + p.pssKiB, 0),
    webAnonKiB: web.reduce((s, p) => s + p.anonKiB, 0),
    shellAnonKiB: shell?.anonKiB ?? 0,
  }
}

const home = makeHome()
const program = await start(home)
let failures = 0
const samples = []
let collections = null // what the program asked of its web processes after destroyed windows
try {
  const auto = program.automation
  await auto.tray('library')
  await waitForPage(auto, 'library')
  for (let n = 1; n <= WARMUP + CYCLES; n++) {
    try {
      await cycle(home, auto, n)
    } catch (err) {
      failures++
      console.log(`  cycle ${n} failed: ${err.message.split('\n')[0]}`)
      await openSection(auto, '모든 노트').catch(() => {})
    }
    if (n >= WARMUP && (n - WARMUP) % SAMPLE_EVERY === 0) samples.push({ cycle: n, ...sample(program.pid) })
  }
  collections = await auto.request('collections').catch(() => null)
} finally {
  await stop(program)
  removeHome(home)
}

/** The least sample of each block of BLOCK cycles. */
function lowPoints(field) {
  const blocks = new Map()
  for (const s of samples) {
    const block = Math.floor((s.cycle - WARMUP) / BLOCK)
    const low = blocks.get(block)
    if (!low || s[field] < low.y) blocks.set(block, { x: s.cycle, y: s[field] })
  }
  return [...blocks.values()]
}

const mb = (kib) => (kib / 1024).toFixed(1)
const first = samples[0]
const last = samples.at(-1)
const growth = (field) => slope(samples.map((s) => ({ x: s.cycle, y: s[field] })))
const keptGrowth = (field) => slope(lowPoints(field))
const verdict = (kib) => `(target < ${TARGET_KIB_PER_CYCLE} KB a cycle, ${kib < TARGET_KIB_PER_CYCLE ? 'met' : 'NOT met'})`
function report(name, anon, pss) {
  const kept = keptGrowth(anon)
  console.log(`  ${name}: own memory ${mb(first[anon])} → ${mb(last[anon])} MiB, ` +
    `growth of its low points ${kept.toFixed(1)} KB a cycle ${verdict(kept)}, plain slope ${growth(anon).toFixed(1)} KB a cycle; ` +
    `PSS ${mb(first[pss])} → ${mb(last[pss])} MiB`)
  // Growth that levels off (caches filling to their bounds) shows in the later low points.
  console.log(`    low points (MiB): ${lowPoints(anon).map((p) => mb(p.y)).join(', ')}`)
}
console.log(`soak: ${CYCLES} library create/type/trash/restore/purge cycles after ${WARMUP} of warm-up, ${failures} failed ` +
  `(low points: the least sample of each ${BLOCK} cycles)`)
if (collections) {
  console.log(`  collections asked of the web processes: ${collections.requested}, done: ${collections.collected} ` +
    `(the last took ${collections.lastMs.toFixed(1)} ms)`)
}
report('program process', 'shellAnonKiB', 'shellKiB')
report('web processes', 'webAnonKiB', 'webKiB')
if (failures > 0) process.exitCode = 1
