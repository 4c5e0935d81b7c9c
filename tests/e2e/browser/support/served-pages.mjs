// Builds the web app (and the page harness) into temporary directories, serves each on
// 127.0.0.1 the way a static host serves the hosted app, and opens them in Chromium.
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, normalize, sep } from 'node:path'
import { fileURLToPath } from 'node:url'

import { chromium } from 'playwright-core'
import { build } from 'vite'

const REPO = fileURLToPath(new URL('../../../../', import.meta.url))
const APP_CONFIG = join(REPO, 'vite.config.ts')
const HARNESS_CONFIG = join(REPO, 'web/shell/testing/browser-harness/vite.config.ts')

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
}

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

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

function serve(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname)
    const found = await readFirst(root, candidates(path))
    if (!found) return response.writeHead(404).end()
    response.writeHead(200, { 'content-type': TYPES[extname(found.file)] ?? 'application/octet-stream' })
    response.end(found.body)
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

/**
 * Builds the app and the harness, serves both, and starts a browser with a fresh profile.
 * `close()` ends everything and removes the temporary files.
 */
export async function startServedPages() {
  const appDir = await mkdtemp(join(tmpdir(), 'wisplet-app-'))
  const harnessDir = await mkdtemp(join(tmpdir(), 'wisplet-harness-'))
  const profile = await mkdtemp(join(tmpdir(), 'wisplet-profile-'))
  await build({ configFile: APP_CONFIG, logLevel: 'warn', build: { outDir: appDir, emptyOutDir: true } })
  await build({ configFile: HARNESS_CONFIG, build: { outDir: harnessDir } })
  const appServer = await serve(appDir)
  const harnessServer = await serve(harnessDir)
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
    headless: true,
  })
  const origin = (server) => `http://127.0.0.1:${server.address().port}`
  return {
    browser,
    appUrl: origin(appServer),
    harnessUrl: origin(harnessServer),
    /** A new tab with the harness loaded and its models started. */
    async harnessPage() {
      const page = await browser.newPage()
      await page.goto(`${origin(harnessServer)}/`)
      await page.waitForFunction(() => window.harness?.settings.settings != null && window.harness.notes.loaded)
      return page
    },
    async close() {
      await browser.close()
      await new Promise((resolve) => appServer.close(resolve))
      await new Promise((resolve) => harnessServer.close(resolve))
      for (const dir of [appDir, harnessDir, profile]) await rm(dir, { recursive: true, force: true })
    },
  }
}

export const OUTPUT_DIR = join(REPO, 'test-output')
