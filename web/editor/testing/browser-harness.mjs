// Builds the editor harness page into a temporary directory, serves it on 127.0.0.1 and opens it in
// Chromium. Used by the browser tests and the editor benchmark.
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'

import { chromium } from 'playwright-core'
import { build } from 'vite'

const CONFIG = fileURLToPath(new URL('./vite.config.ts', import.meta.url))
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }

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

function serve(root) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname))
    const file = join(root, path === '/' ? 'index.html' : path)
    if (!file.startsWith(root)) return response.writeHead(403).end()
    try {
      const body = await readFile(file)
      response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body)
    } catch {
      response.writeHead(404).end()
    }
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

/** Starts the harness; `close()` ends the browser and the server and removes the temporary files. */
export async function startHarness() {
  const outDir = await mkdtemp(join(tmpdir(), 'editor-harness-'))
  const profile = await mkdtemp(join(tmpdir(), 'editor-profile-'))
  await build({ configFile: CONFIG, build: { outDir } })
  const server = await serve(outDir)
  const url = `http://127.0.0.1:${server.address().port}/`
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
    headless: true,
  })
  return {
    url,
    /** A fresh page with the harness loaded. */
    async newPage() {
      const page = await browser.newPage()
      await page.goto(url)
      await page.waitForFunction(() => window.harness !== undefined)
      return page
    },
    async close() {
      await browser.close()
      await new Promise((resolve) => server.close(resolve))
      await rm(outDir, { recursive: true, force: true })
      await rm(profile, { recursive: true, force: true })
    },
  }
}
