// What every browser test shares: Debian's Chromium started the way this closed network needs
// (no background connections, no downloads of its own), and the site's static host on 127.0.0.1
// serving a built folder.
import { chromium } from 'playwright-core'

import { startSiteHost } from '../../../../site-host/static-host.mjs'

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

/** Serves the built folder `root` with the site's own static host on a free port of 127.0.0.1. */
export async function serveStatic(root) {
  return (await startSiteHost({ root })).server
}
