// The hosted web app in Chromium through the site's static host: the service worker's offline
// start, its updates and cache rules, the header rules as served, the manifest, the icons, and the
// terms and privacy documents. Taking the network away means stopping the host, so requests
// really fail; a deploy is a second build put in the place of the first.
import assert from 'node:assert/strict'
import { cp, mkdir, readdir, readFile, rm, utimes, writeFile } from 'node:fs/promises'
import { createServer } from 'node:net'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { launchChromium } from './support/browser.mjs'
import { buildSite, closeAllHosts, copySite, hostSite } from './support/hosted-site.mjs'
import { OUTPUT_DIR } from './support/served-pages.mjs'

const CACHE = 'wisplet-v5'

let browser
let site
// A second build whose built files all have other names: what the next deploy brings.
let nextSite
before(async () => {
  site = await buildSite()
  nextSite = await buildSite({ VITE_WISPLET_SYNC_URL: 'http://127.0.0.1:9', VITE_WISPLET_SYNC_KEY: 'next-deploy' })
  browser = await launchChromium()
})
after(async () => {
  await closeAllHosts()
  await browser?.close()
  await site?.remove()
  await nextSite?.remove()
})

/** The built files of a site folder, as site paths. */
async function builtFilesOf(dir) {
  return (await readdir(join(dir, 'assets'))).map((name) => `/assets/${name}`).sort()
}

/** Puts the site `from` in the place of the served folder `dir`, the old files gone. */
async function deploy(dir, from) {
  for (const name of await readdir(dir)) await rm(join(dir, name), { recursive: true, force: true })
  await cp(from.dir, dir, { recursive: true })
}

/** Every cache of the page's origin as { name: ["path?query status" …] }. */
function cachesOf(page) {
  return page.evaluate(async () => {
    const all = {}
    for (const name of await caches.keys()) {
      const cache = await caches.open(name)
      all[name] = []
      for (const request of await cache.keys()) {
        const url = new URL(request.url)
        const stored = await cache.match(request)
        all[name].push(`${url.origin === location.origin ? '' : url.origin}${url.pathname}${url.search} ${stored.status}`)
      }
      all[name].sort()
    }
    return all
  })
}

/**
 * Waits until the async `check(arg)` holds in the page, asking again after every answer. (Playwright's
 * own waitForFunction takes the promise of an async predicate for a true answer.) Fails after 30 s.
 */
function untilInPage(page, check, arg) {
  return page.evaluate(
    async ([source, value]) => {
      const holds = (0, eval)(`(${source})`)
      const deadline = Date.now() + 30_000
      while (!(await holds(value))) {
        if (Date.now() > deadline) throw new Error(`still not so after 30 s: ${source}`)
        await new Promise((done) => setTimeout(done, 50))
      }
    },
    [check.toString(), arg],
  )
}

/**
 * The entries of the cache `name` as sorted "path?query status" lines (in the page); one the
 * worker drops while they are read is left out.
 */
async function entriesOf(name) {
  const cache = await caches.open(name)
  const held = []
  for (const request of await cache.keys()) {
    const url = new URL(request.url)
    const stored = await cache.match(request)
    if (stored) held.push(`${url.pathname}${url.search} ${stored.status}`)
  }
  return held.sort()
}

/** Waits until the cache `cacheName` holds exactly `entries` ("path status", sorted). */
function cacheHolds(page, entries, cacheName = CACHE) {
  return untilInPage(
    page,
    async ([name, wanted, listSource]) => {
      const list = (0, eval)(`(${listSource})`)
      return (await caches.has(name)) && JSON.stringify(await list(name)) === JSON.stringify(wanted)
    },
    [cacheName, entries, entriesOf.toString()],
  )
}

/** Waits until the page's cache holds `entry` ("path status"). */
function storedIn(page, entry, cacheName = CACHE) {
  return untilInPage(
    page,
    async ([name, wanted, listSource]) => (await (0, eval)(`(${listSource})`)(name)).includes(wanted),
    [cacheName, entry, entriesOf.toString()],
  )
}

/** The stored copy of a site's own state: its app page and every built file, each a 200. */
const completeCopy = async (dir) => ['/app/index.html 200', ...(await builtFilesOf(dir)).map((path) => `${path} 200`)].sort()

/** A fresh browser profile with "/app/" loaded once, and the worker in control: a first visit. */
async function visitedOnce(host) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await page.goto(`${host.url}/app/`)
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null)
  return { context, page }
}

const rendered = (page) => page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0)

/** Opens a new note in the library and waits for its editor, or for the notice in its place. */
async function openNewNote(page) {
  await page.click('button:has-text("+ 새 노트")')
  await page.waitForSelector('.editor-col .ProseMirror, .editor-col .chunk-failed, .crash')
}

/** What the library shows: the editor, the notice of a chunk that did not load, or the crash screen. */
const editorState = (page) =>
  page.evaluate(() => ({
    editor: document.querySelector('.editor-col .ProseMirror') !== null,
    notice: document.querySelector('.editor-col .chunk-failed')?.textContent ?? null,
    crash: document.querySelector('.crash') !== null,
    list: document.querySelector('.list-col') !== null,
  }))

// The library with a note open in the editor, nothing failed.
const EDITOR_OPEN = { editor: true, notice: null, crash: false, list: true }

describe('service worker', () => {
  test('one visit is enough: offline the app opens at /app/ and /app/index.html, and so does a note in the editor', async () => {
    const host = await hostSite(site.dir)
    const { context, page } = await visitedOnce(host)
    // Stored before the worker took over: the app page and every built file, lazy chunks included.
    assert.deepEqual(await cachesOf(page), { [CACHE]: await completeCopy(site.dir) })

    await host.stop()
    for (const path of ['/app/', '/app/index.html']) {
      const response = await page.goto(`${host.url}${path}`)
      assert.equal(response.fromServiceWorker(), true, path)
      await rendered(page)
      assert.equal(await page.evaluate(() => document.documentElement.className), 'is-library')
    }
    await openNewNote(page)
    assert.deepEqual(await editorState(page), EDITOR_OPEN)
    // Neither "/app" nor any other page was stored.
    for (const path of ['/app', '/admin', '/privacy.html', '/']) {
      await assert.rejects(page.goto(`${host.url}${path}`), /ERR_/, path)
    }
    await context.close()
    await host.close()
  })

  test('a chunk that cannot load offline shows a notice in its place; "다시 불러오기" online brings the editor', async () => {
    const host = await hostSite(site.dir)
    const { context, page } = await visitedOnce(host)
    const editorChunk = (await builtFilesOf(site.dir)).find((path) => path.startsWith('/assets/RichEditor-'))
    // Never fetched: in neither the worker's cache nor the browser's own.
    await page.evaluate(async (path) => (await caches.open('wisplet-v5')).delete(path), editorChunk)
    await (await context.newCDPSession(page)).send('Network.clearBrowserCache')

    await host.stop()
    await page.goto(`${host.url}/app/`)
    await rendered(page)
    await openNewNote(page)
    const offline = await editorState(page)
    assert.deepEqual({ ...offline, notice: offline.notice !== null }, { editor: false, notice: true, crash: false, list: true })
    assert.match(offline.notice, /불러오지 못했어요/)

    await host.start()
    await Promise.all([page.waitForEvent('load'), page.click('.chunk-failed button:has-text("다시 불러오기")')])
    await rendered(page)
    await openNewNote(page)
    assert.deepEqual(await editorState(page), EDITOR_OPEN)
    await context.close()
    await host.close()
  })

  test('/app/ with a query refreshes the same stored copy; /admin and /privacy.html come from the network', async () => {
    const copy = await copySite(site)
    const host = await hostSite(copy.dir)
    const { context, page } = await visitedOnce(host)

    const index = join(copy.dir, 'index.html')
    await writeFile(index, (await readFile(index, 'utf8')).replace('<title>Wisplet</title>', '<title>Wisplet 2</title>'))
    const before = host.requestsFor('/app/?code=x')
    const response = await page.goto(`${host.url}/app/?code=x`)
    assert.equal(response.fromServiceWorker(), true)
    assert.equal(host.requestsFor('/app/?code=x'), before + 1)
    await untilInPage(page, async () => {
      const stored = await (await caches.open('wisplet-v5')).match('/app/index.html')
      return (await stored.text()).includes('Wisplet 2')
    })
    const pages = (await cachesOf(page))[CACHE].filter((entry) => !entry.startsWith('/assets/'))
    assert.deepEqual(pages, ['/app/index.html 200'])

    for (const path of ['/admin', '/privacy.html']) {
      const seen = host.requestsFor(path)
      const answer = await page.goto(`${host.url}${path}`)
      assert.equal(answer.fromServiceWorker(), false, path)
      assert.equal(host.requestsFor(path), seen + 1, path)
    }
    await context.close()
    await host.close()
    await copy.remove()
  })

  test('a POST and a request to another origin pass the worker untouched', async () => {
    const host = await hostSite(site.dir)
    const other = await hostSite(site.dir)
    const { context, page } = await visitedOnce(host)
    const [built] = await builtFilesOf(site.dir)
    const storedBefore = await cachesOf(page)

    const [post] = await Promise.all([
      page.waitForResponse((r) => r.request().method() === 'POST'),
      page.evaluate(() => fetch('/app/', { method: 'POST', body: 'x' })),
    ])
    assert.equal(post.fromServiceWorker(), false)
    assert.equal(post.status(), 405)
    assert.equal(host.requestsFor('/app/', 'POST'), 1)

    const foreign = `${other.url}${built}`
    const [away] = await Promise.all([
      page.waitForResponse((r) => r.url() === foreign),
      page.evaluate((url) => fetch(url, { mode: 'no-cors' }), foreign),
    ])
    assert.equal(away.fromServiceWorker(), false)
    assert.equal(other.requestsFor(built), 1)
    assert.deepEqual(await cachesOf(page), storedBefore)
    await context.close()
    await host.close()
    await other.close()
  })

  test('built files: cache first, stored per full address, a 404 returned but not stored', async () => {
    const host = await hostSite(site.dir)
    const { context, page } = await visitedOnce(host)
    const [built] = await builtFilesOf(site.dir)
    const fetchStatus = (path) => page.evaluate((p) => fetch(p).then((r) => r.status), path)

    assert.equal(await fetchStatus('/assets/missing-Ab12.js'), 404)
    const probe = `${built}?probe=1`
    assert.equal(await fetchStatus(probe), 200)
    await storedIn(page, `${probe} 200`)
    assert.equal(await fetchStatus(probe), 200)
    assert.equal(host.requestsFor(probe), 1, 'the second request came from the cache')

    assert.equal(await fetchStatus('/assets/missing-Ab12.js'), 404)
    assert.equal(host.requestsFor('/assets/missing-Ab12.js'), 2, 'the 404 was asked of the network again')
    assert.ok(!(await cachesOf(page))[CACHE].some((entry) => entry.includes('missing')))

    // Other same-origin files are left to the network.
    await fetchStatus('/manifest.webmanifest')
    assert.ok(!(await cachesOf(page))[CACHE].some((entry) => entry.includes('manifest')))
    await context.close()
    await host.close()
  })

  test('a page document answered for a built file is never stored, nor served once the host is fixed', async () => {
    const copy = await copySite(site)
    const pageDocument = await readFile(join(copy.dir, 'index.html'), 'utf8')
    // A host that answers missing built files with its page document, as single-page hosts do.
    const rules = join(copy.dir, '_headers')
    const fixedRules = await readFile(rules, 'utf8')
    await writeFile(rules, `${fixedRules}/assets/late-*\n  Content-Type: text/html; charset=utf-8\n  Cache-Control: no-cache\n`)
    for (const name of ['late-Ab12.js', 'late-Ab12.css']) await writeFile(join(copy.dir, 'assets', name), pageDocument)
    const host = await hostSite(copy.dir)
    const { context, page } = await visitedOnce(host)
    const answer = (path) => page.evaluate((p) => fetch(p).then(async (r) => [r.status, r.headers.get('content-type')]), path)
    const late = ['/assets/late-Ab12.js', '/assets/late-Ab12.css']
    for (const path of late) assert.deepEqual(await answer(path), [200, 'text/html; charset=utf-8'], path)
    // A stored page document from before (an older worker kept any 200) is not served either.
    await page.evaluate(() =>
      caches.open('wisplet-v5').then((cache) =>
        cache.put('/assets/stale-Ab12.js', new Response('<!doctype html>', { headers: { 'Content-Type': 'text/html' } })),
      ),
    )

    await host.stop()
    await writeFile(rules, fixedRules)
    await writeFile(join(copy.dir, 'assets', 'late-Ab12.js'), 'export const late = 1\n')
    await writeFile(join(copy.dir, 'assets', 'late-Ab12.css'), '.late { color: red }\n')
    await writeFile(join(copy.dir, 'assets', 'stale-Ab12.js'), 'export const stale = 1\n')
    await host.start()
    const askedBefore = Object.fromEntries(['/assets/late-Ab12.js', '/assets/late-Ab12.css', '/assets/stale-Ab12.js'].map((p) => [p, host.requestsFor(p)]))
    const fixed = {
      '/assets/late-Ab12.js': [200, 'text/javascript; charset=utf-8'],
      '/assets/late-Ab12.css': [200, 'text/css; charset=utf-8'],
      '/assets/stale-Ab12.js': [200, 'text/javascript; charset=utf-8'],
    }
    for (const [path, expected] of Object.entries(fixed)) {
      assert.deepEqual(await answer(path), expected, path)
      assert.equal(host.requestsFor(path), askedBefore[path] + 1, `${path} was asked of the network`)
      await storedIn(page, `${path} 200`)
    }
    await context.close()
    await host.close()
    await copy.remove()
  })

  test('an error status for the app page reaches the page online but keeps the good copy for offline', async () => {
    const copy = await copySite(site)
    const host = await hostSite(copy.dir)
    const { context, page } = await visitedOnce(host)
    await rm(join(copy.dir, 'index.html'))

    const online = await page.goto(`${host.url}/app/`)
    assert.equal(online.status(), 404)
    assert.equal(await page.evaluate(() => document.body.innerText.trim()), 'Not Found')
    await host.stop()
    const offline = await page.goto(`${host.url}/app/`)
    assert.equal(offline.fromServiceWorker(), true)
    assert.equal(offline.status(), 200)
    await rendered(page)
    assert.deepEqual(await cachesOf(page), { [CACHE]: await completeCopy(site.dir) })
    await context.close()
    await copy.remove()
  })

  test('a network that connects and never answers gives way to the stored app page', async () => {
    const host = await hostSite(site.dir)
    const { context, page } = await visitedOnce(host)
    await host.stop()
    // The same port taken by a server that accepts every connection and never says a word.
    const held = []
    let connected
    const reached = new Promise((done) => (connected = done))
    const silent = createServer((socket) => {
      held.push(socket)
      connected()
    })
    await new Promise((done) => silent.listen(Number(new URL(host.url).port), '127.0.0.1', done))

    const response = await page.goto(`${host.url}/app/`)
    await reached
    assert.equal(response.fromServiceWorker(), true)
    assert.equal(response.status(), 200)
    await rendered(page)
    await context.close()
    for (const socket of held) socket.destroy()
    await new Promise((done) => silent.close(done))
  })

  test('a deploy with a new worker version: the new copy is complete before the old one goes', async () => {
    const served = await copySite(site)
    const host = await hostSite(served.dir)
    const { context, page } = await visitedOnce(host)
    await deploy(served.dir, nextSite)
    const worker = join(served.dir, 'sw.js')
    await writeFile(worker, (await readFile(worker, 'utf8')).replace("'wisplet-v5'", "'wisplet-v6'"))

    await page.evaluate(async () => {
      const changed = new Promise((done) => navigator.serviceWorker.addEventListener('controllerchange', done, { once: true }))
      await (await navigator.serviceWorker.getRegistration()).update()
      await changed
    })
    // In control only once installed, so holding everything; activated once the old cache is gone.
    assert.deepEqual((await cachesOf(page))['wisplet-v6'], await completeCopy(nextSite.dir))
    await page.waitForFunction(() => navigator.serviceWorker.controller.state === 'activated')
    assert.deepEqual(Object.keys(await cachesOf(page)), ['wisplet-v6'])
    await page.goto(`${host.url}/app/`)
    await host.stop()
    const offline = await page.goto(`${host.url}/app/`)
    assert.equal(offline.fromServiceWorker(), true)
    await rendered(page)
    await openNewNote(page)
    assert.deepEqual(await editorState(page), EDITOR_OPEN)
    await context.close()
    await served.remove()
  })

  test('a deploy under the same cache name: after one online visit the old built files are gone', async () => {
    const served = await copySite(site)
    const host = await hostSite(served.dir)
    const { context, page } = await visitedOnce(host)
    await deploy(served.dir, nextSite)

    await page.goto(`${host.url}/app/`)
    await rendered(page)
    await cacheHolds(page, await completeCopy(nextSite.dir))
    await host.stop()
    await page.goto(`${host.url}/app/`)
    await rendered(page)
    await openNewNote(page)
    assert.deepEqual(await editorState(page), EDITOR_OPEN)
    await context.close()
    await served.remove()
  })

  test('page start-up registers the worker everywhere but on /admin, whose style sheet only it loads', async () => {
    const host = await hostSite(site.dir)
    const seen = {}
    for (const path of ['/admin', '/app/']) {
      const context = await browser.newContext()
      const page = await context.newPage()
      await page.goto(`${host.url}${path}`)
      await rendered(page)
      if (path === '/app/') await page.waitForFunction(() => navigator.serviceWorker.controller !== null)
      seen[path] = await page.evaluate(async () => ({
        workers: (await navigator.serviceWorker.getRegistrations()).map((r) => new URL(r.active?.scriptURL ?? r.installing?.scriptURL ?? r.waiting?.scriptURL).pathname),
        adminSheet: [...document.styleSheets].some((s) => /\/assets\/Admin-[^/]+\.css$/.test(s.href ?? '')),
      }))
      await context.close()
    }
    assert.deepEqual(seen, {
      '/admin': { workers: [], adminSheet: true },
      '/app/': { workers: ['/sw.js'], adminSheet: false },
    })
    await host.close()
  })
})

describe('static host', () => {
  test('after a deploy that removes the old files, "/" is asked again and brings the new bundle', async () => {
    const served = await copySite(site)
    // Built long ago, as a deploy that keeps the build's times leaves them: a browser would keep a
    // document without caching headers for weeks on heuristics alone.
    const longAgo = new Date('2025-01-01T00:00:00Z')
    for (const name of ['index.html', ...(await readdir(join(served.dir, 'assets'))).map((n) => `assets/${n}`)]) {
      await utimes(join(served.dir, name), longAgo, longAgo)
    }
    const host = await hostSite(served.dir)
    // Without the worker, whose own cache would hide what the browser's HTTP cache does.
    const context = await browser.newContext({ serviceWorkers: 'block' })
    const page = await context.newPage()
    await page.goto(`${host.url}/`)
    await rendered(page)
    await deploy(served.dir, nextSite)

    await page.goto(`${host.url}/`)
    await rendered(page)
    assert.equal(host.requestsFor('/'), 2)
    const bundle = await page.evaluate(() => new URL(document.querySelector('script[src]').src).pathname)
    assert.ok((await builtFilesOf(nextSite.dir)).includes(bundle), bundle)
    await openNewNote(page)
    assert.deepEqual(await editorState(page), EDITOR_OPEN)
    await context.close()
    await host.close()
    await served.remove()
  })

  test('the app and the administrator page refuse to be shown in another site\'s frame', async () => {
    const host = await hostSite(site.dir)
    const other = await hostSite(site.dir)
    const context = await browser.newContext({ serviceWorkers: 'block' })
    const page = await context.newPage()
    await page.goto(`${other.url}/terms`)
    const shown = {}
    for (const path of ['/admin', '/admin/users', '/app/', '/terms']) {
      const frameUrl = `${host.url}${path}`
      await page.evaluate(
        (url) =>
          new Promise((done) => {
            const frame = document.createElement('iframe')
            frame.addEventListener('load', done, { once: true })
            frame.src = url
            document.body.append(frame)
          }),
        frameUrl,
      )
      const frame = page.frames().find((f) => f.url() === frameUrl)
      shown[path] = frame !== undefined && (await frame.evaluate(() => document.body.childElementCount > 0))
    }
    assert.deepEqual(shown, { '/admin': false, '/admin/users': false, '/app/': false, '/terms': true })
    await context.close()
    await host.close()
    await other.close()
  })

  test('serves the header rules as written', async () => {
    const copy = await copySite(site)
    await mkdir(join(copy.dir, 'download'))
    await writeFile(join(copy.dir, 'download', 'Wisplet-Setup-0.10.0.exe'), 'MZ')
    await writeFile(join(copy.dir, 'download', 'latest.json'), '{"version":"0.10.0"}')
    const host = await hostSite(copy.dir)
    const context = await browser.newContext()
    const wanted = ['content-type', 'cache-control', 'content-disposition', 'access-control-allow-origin', 'content-security-policy']
    const served = {}
    for (const path of ['/sw.js', '/index.html', '/app/', '/app/index.html', '/download/Wisplet-Setup-0.10.0.exe', '/download/latest.json', '/manifest.webmanifest', '/terms', '/_headers']) {
      const response = await context.request.get(`${host.url}${path}`)
      const headers = response.headers()
      served[path] = Object.fromEntries(wanted.filter((name) => name in headers).map((name) => [name, headers[name]]))
    }
    assert.deepEqual(served, {
      '/sw.js': { 'content-type': 'text/javascript; charset=utf-8', 'cache-control': 'no-cache' },
      '/index.html': { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-cache' },
      '/app/': { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-cache', 'content-security-policy': "frame-ancestors 'none'" },
      '/app/index.html': { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-cache', 'content-security-policy': "frame-ancestors 'none'" },
      '/download/Wisplet-Setup-0.10.0.exe': { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment' },
      '/download/latest.json': { 'content-type': 'application/json', 'cache-control': 'no-cache', 'access-control-allow-origin': '*' },
      '/manifest.webmanifest': { 'content-type': 'application/manifest+json' },
      '/terms': { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-cache' },
      '/_headers': { 'content-type': 'text/plain; charset=utf-8' },
    })
    await context.close()
    await host.close()
    await copy.remove()
  })
})

describe('manifest and icons', () => {
  test('the manifest has its keys in order and Chromium reads it without complaint', async () => {
    const host = await hostSite(site.dir)
    const context = await browser.newContext()
    const page = await context.newPage()
    await page.goto(`${host.url}/app/`)
    const manifest = JSON.parse(await (await context.request.get(`${host.url}/manifest.webmanifest`)).text())
    assert.deepEqual(Object.keys(manifest), ['name', 'short_name', 'description', 'lang', 'start_url', 'scope', 'display', 'background_color', 'theme_color', 'icons'])
    assert.match(manifest.description, /가벼운/)
    const { description, ...fixed } = manifest
    assert.ok(description.length > 0)
    assert.deepEqual(fixed, {
      name: 'Wisplet',
      short_name: 'Wisplet',
      lang: 'ko',
      start_url: '/app/',
      scope: '/',
      display: 'standalone',
      background_color: '#fff9d6',
      theme_color: '#fbe27a',
      icons: [
        { src: '/icon-192.png', sizes: '192x192', type: 'image/png' },
        { src: '/icon-512.png', sizes: '512x512', type: 'image/png' },
        { src: '/icon-512.png', sizes: '512x512', type: 'image/png', purpose: 'maskable' },
      ],
    })
    const cdp = await context.newCDPSession(page)
    const read = await cdp.send('Page.getAppManifest')
    assert.deepEqual(read.errors, [])
    assert.equal(new URL(read.url).pathname, '/manifest.webmanifest')
    await context.close()
    await host.close()
  })

  // Points of the mark as fractions of the square: the pill's middle, the middle of each line, the
  // ground right of the short line, and the square's own edge.
  const SAMPLES = [
    ['pill', 0.5, 0.28, [0x7a, 0xa2, 0xff, 255]],
    ['first line', 0.5, 0.505, [0xe6, 0xe8, 0xec, 255]],
    ['second line', 0.5, 0.635, [0xe6, 0xe8, 0xec, 255]],
    ['short line', 0.38, 0.765, [0x99, 0x9c, 0xa3, 255]],
    ['beside the short line', 0.7, 0.765, [0x26, 0x2b, 0x36, 255]],
    ['between pill and lines', 0.5, 0.42, [0x26, 0x2b, 0x36, 255]],
  ]

  for (const [file, size, inset] of [['icon-192.png', 192, 24], ['icon-512.png', 512, 32]]) {
    test(`${file} is 8-bit RGBA, ${size} square, with the mark inset ${inset}`, async () => {
      const bytes = await readFile(join(site.dir, file))
      // IHDR: width, height, bit depth, colour type (6 = RGBA).
      assert.deepEqual([bytes.readUInt32BE(16), bytes.readUInt32BE(20), bytes[24], bytes[25]], [size, size, 8, 6])

      const host = await hostSite(site.dir)
      const page = await browser.newPage()
      await page.goto(`${host.url}/manifest.webmanifest`)
      const side = size - 2 * inset
      const points = [
        ['corner', 1, 1],
        ['just outside the square', inset - 1, size / 2],
        ['just inside the square', inset + 1, size / 2],
        ['outside the square, far side', size - inset, size / 2],
        ...SAMPLES.map(([name, fx, fy]) => [name, Math.floor(inset + fx * side), Math.floor(inset + fy * side)]),
      ]
      const decoded = await page.evaluate(
        async ({ src, points }) => {
          const image = new Image()
          image.src = src
          await image.decode()
          const canvas = new OffscreenCanvas(image.naturalWidth, image.naturalHeight)
          const context = canvas.getContext('2d')
          context.drawImage(image, 0, 0)
          return {
            size: [image.naturalWidth, image.naturalHeight],
            pixels: points.map(([name, x, y]) => [name, [...context.getImageData(x, y, 1, 1).data]]),
          }
        },
        { src: `/${file}`, points },
      )
      assert.deepEqual(decoded.size, [size, size])
      assert.deepEqual(decoded.pixels, [
        ['corner', [0, 0, 0, 0]],
        ['just outside the square', [0, 0, 0, 0]],
        ['just inside the square', [0x26, 0x2b, 0x36, 255]],
        ['outside the square, far side', [0, 0, 0, 0]],
        ...SAMPLES.map(([name, , , colour]) => [name, colour]),
      ])
      await page.close()
      await host.close()
    })
  }
})

describe('terms and privacy', () => {
  const DOCUMENTS = {
    '/terms': {
      title: 'Wisplet 이용약관',
      sections: ['1. 서비스', '2. 계정', '3. 이용자의 메모', '4. 서비스의 제공', '5. 책임의 제한', '6. 문의'],
      footer: [['Wisplet 열기', '/'], ['개인정보처리방침', '/privacy']],
    },
    '/privacy': {
      title: 'Wisplet 개인정보처리방침',
      sections: ['1. 처리하는 정보', '2. 이용 목적', '3. 보관 위치와 위탁', '4. 보관 기간과 삭제', '5. 이용자의 권리', '6. 문의', '7. 변경'],
      footer: [['Wisplet 열기', '/'], ['이용약관', '/terms']],
    },
  }

  for (const [path, expected] of Object.entries(DOCUMENTS)) {
    test(`${path} is a complete document in the light and the dark scheme`, async () => {
      await mkdir(OUTPUT_DIR, { recursive: true })
      const host = await hostSite(site.dir)
      const looks = {}
      for (const scheme of ['light', 'dark']) {
        const context = await browser.newContext({ colorScheme: scheme, viewport: { width: 800, height: 900 } })
        const page = await context.newPage()
        await page.goto(`${host.url}${path}`)
        const shown = await page.evaluate(() => {
          const metas = [...document.querySelectorAll('.meta')]
          const footer = metas.at(-1)
          return {
            lang: document.documentElement.lang,
            charset: document.characterSet,
            viewport: document.querySelector('meta[name="viewport"]')?.content,
            icon: document.querySelector('link[rel="icon"]')?.getAttribute('href'),
            title: document.title,
            heading: document.querySelector('h1').textContent,
            date: metas[0].textContent,
            sections: [...document.querySelectorAll('h2')].map((h) => h.textContent),
            footer: [...footer.querySelectorAll('a')].map((a) => [a.textContent, a.getAttribute('href')]),
            footerText: footer.textContent,
            scripts: document.scripts.length,
            sheets: [...document.styleSheets].map((s) => s.href),
            mail: [...document.querySelectorAll('a[href^="mailto:"]')].length,
            colours: [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.body).color],
          }
        })
        const { colours, ...content } = shown
        assert.deepEqual(content, {
          lang: 'ko',
          charset: 'UTF-8',
          viewport: 'width=device-width, initial-scale=1',
          icon: '/icon-192.png',
          title: expected.title,
          heading: expected.title,
          date: '시행일: 2026년 10월 2일',
          sections: expected.sections,
          footer: expected.footer,
          footerText: `${expected.footer[0][0]} · ${expected.footer[1][0]}`,
          scripts: 0,
          sheets: [null],
          mail: 1,
        })
        looks[scheme] = colours
        await page.screenshot({ path: join(OUTPUT_DIR, `${path.slice(1)}-${scheme}.png`), fullPage: true })
        // The footer's other link leads to the other document through its path without ".html".
        await page.click(`.meta a[href="${expected.footer[1][1]}"]`)
        await page.waitForURL(`${host.url}${expected.footer[1][1]}`)
        assert.equal(await page.title(), DOCUMENTS[expected.footer[1][1]].title)
        await context.close()
      }
      assert.deepEqual(looks, {
        light: ['rgb(255, 253, 242)', 'rgb(29, 33, 41)'],
        dark: ['rgb(28, 31, 38)', 'rgb(230, 232, 236)'],
      })
      await host.close()
    })
  }
})
