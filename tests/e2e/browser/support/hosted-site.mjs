// The built web app in a temporary folder, served by the site's static host with a log of the
// requests that reached it. The host can be stopped and started again on the same port, which is
// how the tests take the network away from a page: its requests then really fail.
import { cp, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'

import { build } from 'vite'

import { startSiteHost } from '../../../../site-host/static-host.mjs'

const REPO = fileURLToPath(new URL('../../../../', import.meta.url))

const SYNC_SETTINGS = ['VITE_WISPLET_SYNC_URL', 'VITE_WISPLET_SYNC_KEY', 'VITE_WISPLET_APP_URL', 'VITE_WISPLET_SITE_URL']

/**
 * Builds the web app into a temporary folder with exactly the sync build settings in `settings`
 * (the others empty, whatever the environment holds); `remove()` deletes it.
 */
export async function buildSite(settings = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'wisplet-site-'))
  const outDir = join(dir, 'dist')
  const saved = SYNC_SETTINGS.map((name) => [name, process.env[name]])
  for (const name of SYNC_SETTINGS) process.env[name] = settings[name] ?? ''
  try {
    await build({
      configFile: join(REPO, 'vite.config.ts'),
      logLevel: 'warn',
      build: { outDir, emptyOutDir: true },
    })
  } finally {
    for (const [name, value] of saved) {
      if (value === undefined) delete process.env[name]
      else process.env[name] = value
    }
  }
  return { dir: outDir, remove: () => rm(dir, { recursive: true, force: true }) }
}

/** A copy of the built site that a test may change without touching the others. */
export async function copySite(site) {
  const dir = await mkdtemp(join(tmpdir(), 'wisplet-site-copy-'))
  await cp(site.dir, dir, { recursive: true })
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) }
}

/**
 * Serves `root`; `requests` lists "METHOD path" of every request that reached the host,
 * `stop()` takes it off the network and `start()` brings it back on the same port.
 */
export async function hostSite(root) {
  const requests = []
  const onRequest = (method, target) => requests.push(`${method} ${target}`)
  let host = await startSiteHost({ root, onRequest })
  const port = new URL(host.url).port
  let running = true
  const site = {
    url: host.url,
    requests,
    /** The requests for `path` (query included) that reached the host. */
    requestsFor: (path, method = 'GET') => requests.filter((r) => r === `${method} ${path}`).length,
    async stop() {
      if (!running) return
      running = false
      await host.close()
    },
    async start() {
      if (running) return
      host = await startSiteHost({ root, port: Number(port), onRequest })
      running = true
    },
    close() {
      openHosts.delete(site)
      return this.stop()
    },
  }
  openHosts.add(site)
  return site
}

// Every host still serving; a test that failed half-way leaves its own open, which would keep the
// test process from ending.
const openHosts = new Set()

/** Stops every host `hostSite` started that is still open. */
export async function closeAllHosts() {
  await Promise.all([...openHosts].map((site) => site.close()))
}
