// `bash scripts/run.sh` once more with nothing changed: from the command until the welcome bar is
// on screen, the install check and the build that finds nothing to do included.
//   bash tests/e2e/run.sh --bench rerun

import path from 'node:path'
import { fileURLToPath } from 'node:url'

import { launch, connect, makeHome, removeHome, stop, waitFor } from '../lib/program.mjs'
import { median } from './measure.mjs'

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..')
const RUNS = Number(process.env.WISPLET_BENCH_RUNS ?? 3)
const TARGET_MS = 3000

const times = []
for (let run = 0; run < RUNS; run++) {
  const home = makeHome()
  try {
    const startedAt = Date.now()
    const program = launch(home, { program: 'bash', args: [path.join(repo, 'scripts/run.sh')] })
    program.automation = await connect(home)
    await waitFor('the welcome bar', async () => (await program.automation.shown()).some((l) => l.startsWith('note-')),
      { timeout: 120000, every: 20 })
    times.push(Date.now() - startedAt)
    await stop(program)
  } finally {
    removeHome(home)
  }
}
console.log(`scripts/run.sh with nothing changed, until the bar is shown: median ${median(times)} ms ` +
  `of ${times.join(', ')} (target ≤ ${TARGET_MS})`)
