// The hosted web app in Chromium through the site's static host: the service worker's offline
// start and cache rules, the header rules as served, the manifest, the icons, and the terms and
// privacy documents. Taking the network away means stopping the host, so requests really fail.
import assert from 'node:assert/strict'
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'

import { launchChromium } from './support/browser.mjs'
import { buildSite, copySite, hostSite } from './support/hosted-site.mjs'
import { OUTPUT_DIR } from './support/served-pages.mjs'

const CACHE = 'wisplet-v5'

let browser
let site
before(async () => {
  site = await buildSite()
  browser = await launchChromium()
})
after(async () => {
  await browser?.close()
  await site?.remove()
})

/** Every cache of the page's origin as { name: ["path?query" …] }, with each entry's status. */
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

/** Waits until the page's cache holds `entry` ("path status"). */
function storedIn(page, entry, cacheName = CACHE) {
  return page.waitForFunction(
    async ([name, wanted]) => {
      const cache = await caches.open(name)
      for (const request of await cache.keys()) {
        const url = new URL(request.url)
        if (`${url.pathname}${url.search} ${(await cache.match(request)).status}` === wanted) return true
      }
      return false
    },
    [cacheName, entry],
  )
}

/**
 * A fresh browser profile with "/app/" opened once to install the worker and once more under its
 * control, each built file of the page stored: the state after the first real use of the app.
 */
async function appUsedOnce(host) {
  const context = await browser.newContext()
  const page = await context.newPage()
  await page.goto(`${host.url}/app/`)
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null)
  await page.reload()
  const built = await page.evaluate(() =>
    [...document.querySelectorAll('script[src], link[rel="stylesheet"]')].map((e) => new URL(e.src || e.href).pathname),
  )
  assert.ok(built.length >= 2)
  await storedIn(page, '/app/index.html 200')
  for (const path of built) await storedIn(page, `${path} 200`)
  // After its own files the page loads the chunks of its view and of its sync: wait until each
  // chunk it loaded, and each chunk those import, is stored, so the cache no longer grows.
  await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /\/assets\/sync-[^/]*\.js$/.test(e.name)))
  const chunks = await page.evaluate(async () => {
    const paths = new Set(
      performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.startsWith('/assets/') && p.endsWith('.js')),
    )
    const queue = [...paths]
    while (queue.length) {
      const path = queue.shift()
      const source = await (await fetch(path)).text()
      for (const m of source.matchAll(/\b(?:from|import)\s*["'`](\.\/[^"'`]+\.js)["'`]/g)) {
        const next = new URL(m[1], location.origin + path).pathname
        if (!paths.has(next)) {
          paths.add(next)
          queue.push(next)
        }
      }
    }
    return [...paths]
  })
  for (const path of chunks) await storedIn(page, `${path} 200`)
  return { context, page, built }
}

const rendered = (page) => page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0)

describe('service worker', () => {
  test('after one load of /app/ the app opens offline at /app/ and /app/index.html from one stored copy', async () => {
    const host = await hostSite(site.dir)
    const { context, page, built } = await appUsedOnce(host)
    const stored = await cachesOf(page)
    assert.deepEqual(Object.keys(stored), [CACHE])
    assert.deepEqual(stored[CACHE].filter((entry) => !entry.startsWith('/assets/')), ['/app/index.html 200'])
    for (const path of built) assert.ok(stored[CACHE].includes(`${path} 200`), path)

    await host.stop()
    for (const path of ['/app/', '/app/index.html']) {
      const response = await page.goto(`${host.url}${path}`)
      assert.equal(response.fromServiceWorker(), true, path)
      await rendered(page)
      assert.equal(await page.evaluate(() => document.documentElement.className), 'is-library')
    }
    // Neither "/app" nor any other page was stored.
    for (const path of ['/app', '/admin', '/privacy.html', '/']) {
      await assert.rejects(page.goto(`${host.url}${path}`), /ERR_/, path)
    }
    await context.close()
    await host.close()
  })

  test('/app/ with a query refreshes the same stored copy; /admin and /privacy.html come from the network', async () => {
    const copy = await copySite(site)
    const host = await hostSite(copy.dir)
    const { context, page } = await appUsedOnce(host)

    const index = join(copy.dir, 'index.html')
    await writeFile(index, (await readFile(index, 'utf8')).replace('<title>Wisplet</title>', '<title>Wisplet 2</title>'))
    const before = host.requestsFor('/app/?code=x')
    const response = await page.goto(`${host.url}/app/?code=x`)
    assert.equal(response.fromServiceWorker(), true)
    assert.equal(host.requestsFor('/app/?code=x'), before + 1)
    await page.waitForFunction(async () => {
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
    const { context, page, built } = await appUsedOnce(host)
    const storedBefore = await cachesOf(page)

    const [post] = await Promise.all([
      page.waitForResponse((r) => r.request().method() === 'POST'),
      page.evaluate(() => fetch('/app/', { method: 'POST', body: 'x' })),
    ])
    assert.equal(post.fromServiceWorker(), false)
    assert.equal(post.status(), 405)
    assert.equal(host.requestsFor('/app/', 'POST'), 1)

    const foreign = `${other.url}${built[0]}`
    const [away] = await Promise.all([
      page.waitForResponse((r) => r.url() === foreign),
      page.evaluate((url) => fetch(url, { mode: 'no-cors' }), foreign),
    ])
    assert.equal(away.fromServiceWorker(), false)
    assert.equal(other.requestsFor(built[0]), 1)
    assert.deepEqual(await cachesOf(page), storedBefore)
    await context.close()
    await host.close()
    await other.close()
  })

  test('built files: cache first, stored per full address, a 404 returned but not stored', async () => {
    const host = await hostSite(site.dir)
    const { context, page, built } = await appUsedOnce(host)
    const fetchStatus = (path) => page.evaluate((p) => fetch(p).then((r) => r.status), path)

    assert.equal(await fetchStatus('/assets/missing-Ab12.js'), 404)
    const probe = `${built[0]}?probe=1`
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

  test('an error status for the app page while online is what is stored and what opens offline', async () => {
    const copy = await copySite(site)
    const host = await hostSite(copy.dir)
    const { context, page } = await appUsedOnce(host)
    await rm(join(copy.dir, 'index.html'))

    const online = await page.goto(`${host.url}/app/`)
    assert.equal(online.status(), 404)
    await storedIn(page, '/app/index.html 404')
    await host.stop()
    const offline = await page.goto(`${host.url}/app/`)
    assert.equal(offline.fromServiceWorker(), true)
    assert.equal(offline.status(), 404)
    assert.equal(await page.evaluate(() => document.body.innerText.trim()), 'Not Found')
    await context.close()
    await copy.remove()
  })

  test('a new worker version takes over and removes the old cache', async () => {
    const copy = await copySite(site)
    const host = await hostSite(copy.dir)
    const { context, page } = await appUsedOnce(host)
    const worker = join(copy.dir, 'sw.js')
    await writeFile(worker, (await readFile(worker, 'utf8')).replace("'wisplet-v5'", "'wisplet-v6'"))

    await page.evaluate(async () => {
      const changed = new Promise((done) => navigator.serviceWorker.addEventListener('controllerchange', done, { once: true }))
      await (await navigator.serviceWorker.getRegistration()).update()
      await changed
    })
    await page.waitForFunction(async () => !(await caches.has('wisplet-v5')))
    await page.goto(`${host.url}/app/`)
    await storedIn(page, '/app/index.html 200', 'wisplet-v6')
    assert.deepEqual(Object.keys(await cachesOf(page)), ['wisplet-v6'])
    await context.close()
    await host.close()
    await copy.remove()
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
  test('serves the header rules as written', async () => {
    const copy = await copySite(site)
    await mkdir(join(copy.dir, 'download'))
    await writeFile(join(copy.dir, 'download', 'Wisplet-Setup-0.10.0.exe'), 'MZ')
    await writeFile(join(copy.dir, 'download', 'latest.json'), '{"version":"0.10.0"}')
    const host = await hostSite(copy.dir)
    const context = await browser.newContext()
    const wanted = ['content-type', 'cache-control', 'content-disposition', 'access-control-allow-origin']
    const served = {}
    for (const path of ['/sw.js', '/index.html', '/app/', '/app/index.html', '/download/Wisplet-Setup-0.10.0.exe', '/download/latest.json', '/manifest.webmanifest', '/terms', '/_headers']) {
      const response = await context.request.get(`${host.url}${path}`)
      const headers = response.headers()
      served[path] = Object.fromEntries(wanted.filter((name) => name in headers).map((name) => [name, headers[name]]))
    }
    assert.deepEqual(served, {
      '/sw.js': { 'content-type': 'text/javascript; charset=utf-8', 'cache-control': 'no-cache' },
      '/index.html': { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-cache' },
      '/app/': { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-cache' },
      '/app/index.html': { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-cache' },
      '/download/Wisplet-Setup-0.10.0.exe': { 'content-type': 'application/octet-stream', 'content-disposition': 'attachment' },
      '/download/latest.json': { 'content-type': 'application/json', 'cache-control': 'no-cache', 'access-control-allow-origin': '*' },
      '/manifest.webmanifest': { 'content-type': 'application/manifest+json' },
      '/terms': { 'content-type': 'text/html; charset=utf-8' },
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
