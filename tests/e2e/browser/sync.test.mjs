// Sync between plain browsers (the hosted web app) through the service stand-in on a real
// PostgreSQL: sign-up with its mailed confirmation, the account view's error texts, two devices
// converging after random edits, trashes, purges and offline periods, realtime, and a lost server.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'

import { waitFor } from '../desktop/lib/program.mjs'
import {
  ONLY_REALTIME_STARTS_SYNCS,
  accountMessage,
  confirmedAccount,
  openAccount,
  signInWithPassword,
  startSyncedApp,
  storedNotes,
  writeNotes,
} from './support/synced-app.mjs'

const PASSWORD = 'secret-123'
const NETWORK_TEXT = '서버에 연결할 수 없어요. 인터넷 연결을 확인해 주세요.'

let app
before(async () => {
  app = await startSyncedApp()
})
after(async () => {
  await app?.close()
})

/** A note as the page's notes model would store it. */
/**
 * Two devices signed in to a new account: a writer, and a reader whose syncs only realtime can
 * start. Signed in, the reader has run its first sync and has no timer left that could start one.
 */
async function realtimePair(email) {
  await confirmedAccount(app.service, email, PASSWORD)
  const writer = await app.device()
  const reader = await app.device({ init: ONLY_REALTIME_STARTS_SYNCS })
  await signInWithPassword(writer.page, email, PASSWORD)
  await signInWithPassword(reader.page, email, PASSWORD)
  await reader.page.waitForFunction(() => /마지막 동기화/.test(document.querySelector('.modal .sync-state')?.textContent ?? ''))
  return { writer, reader }
}

function noteAt(id, updatedAt, fields = {}) {
  return { id, body: `${id} at ${updatedAt}`, tags: [], pinned: false, deleted: false, createdAt: updatedAt, updatedAt, ...fields }
}

const comparable = (notes) =>
  Object.fromEntries(notes.map((n) => [n.id, [n.body, n.tags, n.deleted, n.purged === true, n.updatedAt]]))

/** A small seeded generator, so a failing run can be replayed. */
function random(seed) {
  let state = seed >>> 0
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0
    return state / 2 ** 32
  }
}

describe('the account view in a plain browser', () => {
  test('a sign-up waits for the mailed confirmation; the confirmed account then signs in', async () => {
    const { context, page } = await app.device()
    await openAccount(page)
    await page.click('.modal button.link')
    await page.fill('.modal input[type=email]', 'new-user@example.test')
    await page.fill('.modal input[type=password]', PASSWORD)
    await page.click('.modal form button.primary')
    await page.waitForSelector('.modal .msg')
    assert.deepEqual(await accountMessage(page), {
      text: '확인 메일을 보냈어요. 메일의 링크를 누른 뒤 로그인하세요.',
      className: 'msg',
    })
    assert.equal(await page.textContent('.modal form button.primary'), '로그인')

    await page.click('.modal form button.primary')
    await page.waitForFunction(() => document.querySelector('.modal .msg.err'))
    assert.equal((await accountMessage(page)).text, '아직 이메일 확인이 안 됐어요. 받은 메일의 링크를 눌러 주세요.')

    const mail = (await app.service.mailbox()).find((sent) => sent.to === 'new-user@example.test')
    assert.ok(mail.link.startsWith(app.service.url), mail.link)
    const confirmation = await context.newPage()
    await confirmation.goto(mail.link)
    await confirmation.waitForURL((url) => url.pathname === '/app/')
    await confirmation.close()

    await page.reload()
    await signInWithPassword(page, 'new-user@example.test', PASSWORD)
    await page.waitForFunction(() => /마지막 동기화|동기화 대기 중/.test(document.querySelector('.modal .sync-state')?.textContent ?? ''))
    assert.deepEqual(page.errors, [])
    await context.close()
  })

  test('a wrong password and an address that exists get their own words', async () => {
    await confirmedAccount(app.service, 'taken@example.test', PASSWORD)
    const { context, page } = await app.device()
    await openAccount(page)
    await page.fill('.modal input[type=email]', 'taken@example.test')
    await page.fill('.modal input[type=password]', 'not-the-password')
    await page.click('.modal form button.primary')
    await page.waitForSelector('.modal .msg.err')
    assert.deepEqual(await accountMessage(page), { text: '이메일이나 비밀번호가 맞지 않아요.', className: 'msg err' })
    assert.equal(await page.inputValue('.modal input[type=email]'), 'taken@example.test')

    await page.click('.modal button.link')
    await page.fill('.modal input[type=password]', PASSWORD)
    await page.click('.modal form button.primary')
    await page.waitForFunction(() => {
      const shown = document.querySelector('.modal .msg.err')?.textContent
      return shown !== undefined && shown !== '이메일이나 비밀번호가 맞지 않아요.'
    })
    assert.deepEqual(await accountMessage(page), { text: '이미 가입된 이메일이에요. 로그인해 주세요.', className: 'msg err' })
    await context.close()
  })
})

describe('two devices', () => {
  test('converge after random edits, trashes, purges and offline periods, losing no newest edit', async () => {
    const email = 'two-devices@example.test'
    await confirmedAccount(app.service, email, PASSWORD)
    const devices = [await app.device(), await app.device()]
    for (const { page } of devices) await signInWithPassword(page, email, PASSWORD)

    const next = random(20261215)
    const newest = new Map()
    let clock = Date.now()
    let made = 0
    const offline = [false, false]
    for (let step = 0; step < 40; step++) {
      const which = next() < 0.5 ? 0 : 1
      const { context, page } = devices[which]
      const roll = next()
      if (roll < 0.1) {
        offline[which] = !offline[which]
        await context.setOffline(offline[which])
        continue
      }
      // A device changes only what it holds; a new note when it holds none yet.
      const held = (await storedNotes(page)).filter((n) => n.purged !== true)
      const target = held.length > 0 && roll >= 0.35 ? held[Math.floor(next() * held.length)] : null
      clock += 1
      let changed
      if (!target) changed = noteAt(`n${made++}-${which}`, clock, { tags: [`from-${which}`] })
      else if (roll < 0.65) changed = { ...target, body: `${target.id} edited on ${which} at ${clock}`, updatedAt: clock }
      else if (roll < 0.85) changed = { ...target, deleted: !target.deleted, updatedAt: clock }
      else changed = { ...target, purged: true, body: '', html: '', tags: [], updatedAt: clock }
      await writeNotes(page, [changed])
      if (!newest.has(changed.id) || newest.get(changed.id).updatedAt < changed.updatedAt) newest.set(changed.id, changed)
      if (next() < 0.3) await new Promise((resolve) => setTimeout(resolve, Math.floor(next() * 1500)))
    }
    for (const [which, { context }] of devices.entries()) if (offline[which]) await context.setOffline(false)

    const expected = comparable([...newest.values()])
    for (const [which, { page }] of devices.entries()) {
      await waitFor(`device ${which} to hold every newest edit`, async () => {
        const held = comparable(await storedNotes(page))
        return JSON.stringify(Object.keys(held).sort().map((id) => [id, held[id]])) ===
          JSON.stringify(Object.keys(expected).sort().map((id) => [id, expected[id]]))
      }, { timeout: 60_000 })
      assert.deepEqual(page.errors, [])
    }
    for (const { context } of devices) await context.close()
  })

  // A device's clock set off by `offsetMs`, for every time the page reads.
  const clockOff = (offsetMs) => ({
    content: `(() => {
      const Real = Date
      class Shifted extends Real {
        constructor(...args) { if (args.length === 0) super(Real.now() + ${offsetMs}); else super(...args) }
        static now() { return Real.now() + ${offsetMs} }
      }
      globalThis.Date = Shifted
    })()`,
  })
  /** A change as the page's notes model stamps it: this device's time, past the note's own. */
  async function edit(page, id, fields) {
    const held = (await storedNotes(page)).find((n) => n.id === id)
    const now = await page.evaluate(() => Date.now())
    const updatedAt = held ? Math.max(now, held.updatedAt + 1) : now
    const changed = { ...(held ?? noteAt(id, updatedAt)), ...fields, updatedAt }
    await writeNotes(page, [changed])
    return changed
  }
  const holds = (page, note) => async () =>
    (await storedNotes(page)).some((n) => n.id === note.id && n.updatedAt === note.updatedAt && n.body === note.body)

  // The device that edits is behind the other: pulling the other's notes hands it times past its
  // own clock, and its own edits must still go out.
  for (const [name, ownOffsetMs, otherOffsetMs] of [
    ['10 minutes behind', 0, 600_000],
    ['an hour behind', -3_600_000, 0],
  ]) {
    test(`a device whose clock is ${name} the other's keeps sending its own edits after pulling the other's`, async () => {
      const email = `clock${ownOffsetMs}-${otherOffsetMs}@example.test`
      await confirmedAccount(app.service, email, PASSWORD)
      const here = await app.device({ init: clockOff(ownOffsetMs) })
      const other = await app.device({ init: clockOff(otherOffsetMs) })
      await signInWithPassword(here.page, email, PASSWORD)
      await signInWithPassword(other.page, email, PASSWORD)

      const shared = await edit(here.page, 'shared', { body: 'first words' })
      await waitFor('the other device to pull the first note', holds(other.page, shared), { timeout: 30_000 })
      // The other device's note, stamped by its clock, comes here and is pushed back once.
      const fromOther = await edit(other.page, 'from-other', { body: 'written on the other clock' })
      await waitFor('this device to pull the other note', holds(here.page, fromOther), { timeout: 30_000 })
      // The save of the pulled note starts a sync 1.5 s later, which sends it back: a sync that
      // ends past that point has done so.
      const pulledBy = await here.page.evaluate(() => Date.now())
      await waitFor('this device to send the pulled note back', async () =>
        Number(await here.page.evaluate(() => localStorage.getItem('wisplet.sync.last'))) > pulledBy + 1500, { timeout: 90_000 })

      const made = await edit(here.page, 'made-here', { body: 'new on this device' })
      const edited = await edit(here.page, 'shared', { body: 'second words' })
      await waitFor('the other device to get the new note', holds(other.page, made), { timeout: 30_000 })
      await waitFor('the other device to get the edit', holds(other.page, edited), { timeout: 30_000 })
      for (const { page } of [here, other]) assert.deepEqual(page.errors, [])
      await here.context.close()
      await other.context.close()
    })
  }

  test('signing out ends the session of this device only', async () => {
    const email = 'sign-out-here@example.test'
    await confirmedAccount(app.service, email, PASSWORD)
    const leaving = await app.device()
    const staying = await app.device()
    await signInWithPassword(leaving.page, email, PASSWORD)
    await signInWithPassword(staying.page, email, PASSWORD)
    const refreshTokenOf = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('wisplet.auth') ?? 'null')?.refresh_token ?? null)
    const refresh = (token) => fetch(`${app.service.url}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST',
      headers: { apikey: app.service.publishableKey, 'content-type': 'application/json' },
      body: JSON.stringify({ refresh_token: token }),
    })
    const leavingToken = await refreshTokenOf(leaving.page)
    const stayingToken = await refreshTokenOf(staying.page)
    assert.ok(leavingToken && stayingToken)

    await leaving.page.click('.modal .buttons button:has-text("로그아웃")')
    await leaving.page.waitForSelector('.modal form input[type=email]')
    assert.equal((await refresh(leavingToken)).status, 400)
    const answer = await refresh(stayingToken)
    assert.equal(answer.status, 200, await answer.text())
    await leaving.context.close()
    await staying.context.close()
  })

  test('a sign-out that fails offline keeps the device signed in and its realtime going', async () => {
    const email = 'offline-sign-out@example.test'
    const { writer, reader } = await realtimePair(email)

    await reader.context.setOffline(true)
    await reader.page.click('.modal .buttons button:has-text("로그아웃")')
    await reader.page.waitForSelector('.modal .msg.err')
    assert.equal((await accountMessage(reader.page)).text, NETWORK_TEXT)
    assert.equal(await reader.page.textContent('.modal .account-user strong'), email)
    await reader.context.setOffline(false)

    // Only a realtime notice can bring a change now. The channel may still be joining again after
    // the offline spell, so the writer changes the note until one change has come through.
    let version = 0
    await waitFor('a change on the other device to arrive through realtime', async () => {
      if ((await storedNotes(reader.page)).some((n) => n.id === 'after-failed-sign-out')) return true
      await writeNotes(writer.page, [noteAt('after-failed-sign-out', Date.now(), { body: `version ${++version}` })])
      return false
    }, { timeout: 60_000, every: 2000 })
    await writer.context.close()
    await reader.context.close()
  })

  test('a change on one device reaches the other through realtime alone', async () => {
    const email = 'realtime@example.test'
    const { writer, reader } = await realtimePair(email)

    await writeNotes(writer.page, [noteAt('by-realtime', Date.now(), { body: '실시간으로 왔어요' })])
    await waitFor('the note on the other device', async () =>
      (await storedNotes(reader.page)).some((n) => n.id === 'by-realtime' && n.body === '실시간으로 왔어요'), { timeout: 20_000 })
    await writer.context.close()
    await reader.context.close()
  })
})

describe('without the server', () => {
  test('a sign-in says the server cannot be reached, and a sync ends in "error" losing nothing', async () => {
    const email = 'lost-server@example.test'
    await confirmedAccount(app.service, email, PASSWORD)
    const { context, page } = await app.device()
    await signInWithPassword(page, email, PASSWORD)
    await writeNotes(page, [noteAt('kept', Date.now(), { body: '남아 있어야 해요' })])
    await waitFor('the note on the service', async () =>
      (await page.evaluate(() => document.querySelector('.modal .sync-state')?.textContent)).startsWith('마지막 동기화') &&
      (await storedNotes(page)).some((n) => n.id === 'kept'))

    await app.service.stop()
    await page.click('.modal .buttons button:first-child')
    await page.waitForFunction(() => document.querySelector('.modal .sync-state.error'))
    assert.match(await page.textContent('.modal .sync-state'), /^오류: .+/)
    assert.ok((await storedNotes(page)).some((n) => n.id === 'kept' && n.body === '남아 있어야 해요'))

    const other = await app.device()
    await openAccount(other.page)
    await other.page.fill('.modal input[type=email]', email)
    await other.page.fill('.modal input[type=password]', PASSWORD)
    await other.page.click('.modal form button.primary')
    await other.page.waitForSelector('.modal .msg.err')
    assert.deepEqual(await accountMessage(other.page), { text: NETWORK_TEXT, className: 'msg err' })
    await other.context.close()
    await context.close()
  })
})
