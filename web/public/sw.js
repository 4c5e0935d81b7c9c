// The hosted web app's service worker: lets "/app/" open without a network once it has been
// loaded. The app page is refreshed from the network on every load; the built files under
// "/assets/" carry a content hash in their names, so a stored copy never goes stale.
const CACHE_NAME = 'wisplet-v5'
const APP_PAGES = ['/app/', '/app/index.html']
// Both app paths share one stored copy, so either opens offline after a load of the other.
const APP_KEY = '/app/index.html'

self.addEventListener('install', () => {
  self.skipWaiting()
})

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      const names = await caches.keys()
      await Promise.all(names.filter((name) => name !== CACHE_NAME).map((name) => caches.delete(name)))
      await self.clients.claim()
    })(),
  )
})

// A failed write to the cache must never cost the page its response.
function store(key, response) {
  caches
    .open(CACHE_NAME)
    .then((cache) => cache.put(key, response))
    .catch(() => {})
}

async function appPage(request) {
  try {
    const response = await fetch(request)
    // Whatever the status: an error page while online is also what an offline start shows.
    store(APP_KEY, response.clone())
    return response
  } catch (error) {
    const stored = await caches.match(APP_KEY, { cacheName: CACHE_NAME })
    if (stored) return stored
    throw error
  }
}

async function builtFile(request) {
  const stored = await caches.match(request, { cacheName: CACHE_NAME })
  if (stored) return stored
  const response = await fetch(request)
  if (response.status >= 200 && response.status <= 299) store(request, response.clone())
  return response
}

self.addEventListener('fetch', (event) => {
  const request = event.request
  if (request.method !== 'GET') return
  const url = new URL(request.url)
  if (url.origin !== self.location.origin) return
  if (request.mode === 'navigate') {
    if (APP_PAGES.includes(url.pathname)) event.respondWith(appPage(request))
    return
  }
  if (url.pathname.startsWith('/assets/')) event.respondWith(builtFile(request))
})
