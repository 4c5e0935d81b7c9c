// Builds the web app (and the page harness) into temporary directories, serves each on
// 127.0.0.1 the way a static host serves the hosted app, and opens them in Chromium.
import { mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

import { build } from 'vite'

import { launchChromiumWithProfile, serveStatic } from './browser.mjs'

const REPO = fileURLToPath(new URL('../../../../', import.meta.url))
const APP_CONFIG = join(REPO, 'vite.config.ts')
const HARNESS_CONFIG = join(REPO, 'web/shell/testing/browser-harness/vite.config.ts')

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
  const appServer = await serveStatic(appDir)
  const harnessServer = await serveStatic(harnessDir)
  const browser = await launchChromiumWithProfile(profile)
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
