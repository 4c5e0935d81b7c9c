// Builds the editor harness page into a temporary directory, serves it on 127.0.0.1 and opens it in
// Chromium. Used by the browser tests and the editor benchmark.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

import { build } from 'vite'

import { launchChromiumWithProfile, serveStatic } from '../../../tests/e2e/browser/support/browser.mjs'

const CONFIG = fileURLToPath(new URL('./vite.config.ts', import.meta.url))

/** Starts the harness; `close()` ends the browser and the server and removes the temporary files. */
export async function startHarness() {
  const outDir = await mkdtemp(join(tmpdir(), 'editor-harness-'))
  const profile = await mkdtemp(join(tmpdir(), 'editor-profile-'))
  await build({ configFile: CONFIG, build: { outDir } })
  const server = await serveStatic(outDir)
  const url = `http://127.0.0.1:${server.address().port}/`
  const browser = await launchChromiumWithProfile(profile)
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
