// The hosted web app's service worker: lets "/app/" open without a network after one visit.
// Installing stores the app page and every built file the app can load, lazily loaded chunks
// included, so the first visit is enough and a new version holds a working copy before it takes
// over. The app page is asked of the network first on every load; the built files under
// "/assets/" carry a content hash in their names, so a stored copy never goes stale.
const CACHE_NAME = 'wisplet-v5'
const APP_PAGES = ['/app/', '/app/index.html']
// Both app paths share one stored copy, so either opens offline after a load of the other.
const APP_KEY = '/app/index.html'
// How long a load of the app page waits for the network before it opens the stored copy.
const NETWORK_WAIT_MS = 3000
// Every file under "/assets/" of this build, written here by the build (empty in the dev server).
const BUILT_FILES = []

// The content types a built file may come with, by the ending of its name; a file of another
// ending may be anything but a page document.
const TYPES_BY_ENDING = [
  ['.js', /javascript/],
  ['.mjs', /javascript/],
  ['.css', /^text\/css/],
  ['.json', /json/],
  ['.wasm', /^application\/wasm/],
]

/**
 * Whether `response` is the built file at `path` and may be stored: a success, and of the type
 * its name asks for. A host that answers a missing file with its page document must not leave
 * that page stored as a script for good.
 */
function isBuiltFile(path, response) {
  if (!response.ok) return false
  const type = (response.headers.get('Content-Type') ?? '').toLowerCase()
  if (type.startsWith('text/html')) return false
  const expected = TYPES_BY_ENDING.find(([ending]) => path.endsWith(ending))
  return expected === undefined || expected[1].test(type)
}

// Only a success replaces the stored app page: an error page of a broken deploy must not take the
// place of the last good copy.
const isAppPage = (response) => response.ok

/** The "/assets/" files a page document names. */
function builtFilesNamedIn(html) {
  return [...html.matchAll(/["'(](\/assets\/[^"'()\s?#]+)/g)].map((match) => match[1])
}

async function storeBuiltFile(cache, path) {
  const stored = await cache.match(path)
  if (stored && isBuiltFile(path, stored)) return
  // A file an older version already holds is the same file: its name carries its content hash.
  const held = await caches.match(path)
  if (held && isBuiltFile(path, held)) return cache.put(path, held)
  const response = await fetch(path)
  if (!isBuiltFile(path, response)) throw new Error(`${path} could not be stored (${response.status})`)
  await cache.put(path, response)
}

/** Stores this build's files, then its app page; any failure fails the installation. */
async function storeThisBuild() {
  const cache = await caches.open(CACHE_NAME)
  await Promise.all(BUILT_FILES.map((path) => storeBuiltFile(cache, path)))
  const page = await fetch(APP_KEY, { cache: 'no-cache' })
  if (!isAppPage(page)) throw new Error(`the app page could not be stored (${page.status})`)
  await cache.put(APP_KEY, page)
}

/**
 * Drops the built files this build does not use, once the stored app page is this build's own:
 * a page of another deploy may still need them.
 */
async function dropUnusedBuiltFiles(cache) {
  if (BUILT_FILES.length === 0) return
  const page = await cache.match(APP_KEY)
  if (!page) return
  const used = new Set(BUILT_FILES)
  if (!builtFilesNamedIn(await page.text()).every((path) => used.has(path))) return
  const stale = (await cache.keys()).filter((request) => {
    const path = new URL(request.url).pathname
    return path.startsWith('/assets/') && !used.has(path)
  })
  await Promise.all(stale.map((request) => cache.delete(request)))
}

self.addEventListener('install', (event) => {
  // Takes effect once the installation has succeeded, never before.
  self.skipWaiting()
  event.waitUntil(storeThisBuild())
})

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      const names = await caches.keys()
      await Promise.all(names.filter((name) => name !== CACHE_NAME).map((name) => caches.delete(name)))
      await dropUnusedBuiltFiles(await caches.open(CACHE_NAME)).catch(() => {})
      await self.clients.claim()
    })(),
  )
})

// A failed write to the cache must never cost the page its response.
function store(key, response) {
  return caches
    .open(CACHE_NAME)
    .then((cache) => cache.put(key, response))
    .catch(() => {})
}

async function storeAppPage(response) {
  try {
    const cache = await caches.open(CACHE_NAME)
    await cache.put(APP_KEY, response)
    await dropUnusedBuiltFiles(cache)
  } catch {
    // As with every store: the page has its response all the same.
  }
}

const afterWaiting = () => new Promise((done) => setTimeout(done, NETWORK_WAIT_MS))

function appPage(event) {
  const fromNetwork = fetch(event.request).then((response) => {
    if (isAppPage(response)) event.waitUntil(storeAppPage(response.clone()))
    return response
  })
  // Kept alive until the network answers, so a late answer is still stored for the next start.
  event.waitUntil(fromNetwork.catch(() => {}))
  return (async () => {
    const stored = await caches.match(APP_KEY, { cacheName: CACHE_NAME })
    if (!stored) return fromNetwork
    // A network that fails, or connects and keeps silent, gives way to the stored copy.
    return Promise.race([fromNetwork.catch(() => stored), afterWaiting().then(() => stored)])
  })()
}

async function builtFile(request) {
  const path = new URL(request.url).pathname
  const stored = await caches.match(request, { cacheName: CACHE_NAME })
  if (stored && isBuiltFile(path, stored)) return stored
  const response = await fetch(request)
  if (isBuiltFile(path, response)) store(request, response.clone())
  return response
}

self.addEventListener('fetch', (event) => {
  const request = event.request
  if (request.method !== 'GET') return
  const url = new URL(request.url)
  if (url.origin !== self.location.origin) return
  if (request.mode === 'navigate') {
    if (APP_PAGES.includes(url.pathname)) event.respondWith(appPage(event))
    return
  }
  if (url.pathname.startsWith('/assets/')) event.respondWith(builtFile(request))
})
