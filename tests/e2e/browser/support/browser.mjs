// What every browser test shares: Debian's Chromium started the way this closed network needs
// (no background connections, no downloads of its own), and a static server on 127.0.0.1 that
// serves a built folder the way the hosted app's host does.
import { readFile } from 'node:fs/promises'
import { createServer } from 'node:http'
import { extname, join, normalize, sep } from 'node:path'

import { chromium } from 'playwright-core'

const CHROMIUM = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--headless',
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
}

/** A browser with a fresh temporary profile for each launch. */
export function launchChromium() {
  return chromium.launch(CHROMIUM)
}

/** A browser context whose profile (and so its local storage) lives in `profileDir`. */
export function launchChromiumWithProfile(profileDir) {
  return chromium.launchPersistentContext(profileDir, CHROMIUM)
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
}

// Like the hosted app's host: a file by its path; a page also as ".html", as a folder's
// index, and at last as the app's own document, which routes by path itself.
function candidates(path) {
  if (path === '/') return ['/index.html']
  if (extname(path) !== '') return [path]
  return [path, `${path}.html`, `${path}/index.html`, '/index.html']
}

async function readFirst(root, paths) {
  for (const path of paths) {
    const file = join(root, normalize(path))
    if (!file.startsWith(root + sep)) continue
    try {
      return { file, body: await readFile(file) }
    } catch {
      // try the next form
    }
  }
  return null
}

/** Serves `root` on a free port of 127.0.0.1; resolves with the listening server. */
export function serveStatic(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname)
    const found = await readFirst(root, candidates(path))
    if (!found) return response.writeHead(404).end()
    response.writeHead(200, { 'content-type': TYPES[extname(found.file)] ?? 'application/octet-stream' })
    response.end(found.body)
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}
