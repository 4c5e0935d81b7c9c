// Start-up: from launching the program to the first page's module script having run (the
// earliest DOMContentLoaded of its windows, which follows the module scripts), cold (a new home:
// no notes, no engine caches) and warm (the same home again), with the process tree's memory.
//   bash tests/e2e/run.sh --bench

import { launch, connect, makeHome, removeHome, sleep, stop, waitFor } from '../lib/program.mjs'
import { median, printMemory, treeMemory } from './measure.mjs'

const RUNS = Number(process.env.WISPLET_BENCH_RUNS ?? 5)

// Epoch milliseconds at which the first window's page had run its module scripts.
async function firstScriptRan(auto) {
  return waitFor('a page that has run its scripts', async () => {
    const times = []
    for (const window of await auto.windows()) {
      const at = await auto.eval(window.label, `
        const n = performance.getEntriesByType('navigation')[0]
        return n && n.domContentLoadedEventStart > 0 ? performance.timeOrigin + n.domContentLoadedEventStart : null`)
        .catch(() => null)
      if (at) times.push(at)
    }
    return times.length ? Math.min(...times) : null
  }, { timeout: 30000, every: 50 })
}

async function startOnce(home) {
  const launchedAt = Date.now()
  const program = launch(home)
  program.automation = await connect(home)
  const ranAt = await firstScriptRan(program.automation)
  return { program, ms: ranAt - launchedAt }
}

async function main() {
  const cold = []
  const warm = []
  let memory = null
  for (let run = 0; run < RUNS; run++) {
    const home = makeHome()
    try {
      const first = await startOnce(home)
      cold.push(first.ms)
      await stop(first.program)
      const second = await startOnce(home)
      warm.push(second.ms)
      if (run === RUNS - 1) {
        await sleep(2000)  // let the start-up windows settle
        memory = treeMemory(second.program.pid)
      }
      await stop(second.program)
    } finally {
      removeHome(home)
    }
  }
  const show = (values) => values.map((v) => v.toFixed(0)).join(' ')
  console.log(`start-up to the first page script, cold: median ${median(cold).toFixed(0)} ms (runs: ${show(cold)})`)
  console.log(`start-up to the first page script, warm: median ${median(warm).toFixed(0)} ms (runs: ${show(warm)})`)
  printMemory('memory after start-up (welcome note)', memory)
}

await main()
