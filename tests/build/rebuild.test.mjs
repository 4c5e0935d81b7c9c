// Builds that find nothing changed: `bash scripts/run.sh` a second time must reach the window in
// moments, so the web build is skipped while its inputs are the same, and a web build that writes
// the same files again leaves the embedded asset table, and so the program, as they are.
//   node --test tests/build/   (after a first `bash scripts/build.sh`)

import assert from 'node:assert/strict'
import { execFileSync, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { test } from 'node:test'

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
const PROGRAM = path.join(repo, 'build/bin/wisplet')
const TABLE = path.join(repo, 'build/generated/wisplet_embedded_assets.cpp')

function build(extraEnv = {}) {
  return execFileSync('bash', ['scripts/build.sh'], {
    cwd: repo,
    env: { ...process.env, ...extraEnv },
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  })
}

const modified = (file) => fs.statSync(file).mtimeMs

function distFiles() {
  const dir = path.join(repo, 'dist')
  return fs.readdirSync(dir, { recursive: true }).map((name) => path.join(dir, name)).filter((f) => fs.statSync(f).isFile())
}

test('a second build with nothing changed rebuilds nothing', () => {
  build()
  const before = [PROGRAM, TABLE, ...distFiles()].map((f) => [f, modified(f)])
  const output = build()
  assert.match(output, /web app unchanged; dist\/ kept/)
  assert.match(output, /no work to do/)
  assert.deepEqual([PROGRAM, TABLE, ...distFiles()].map((f) => [f, modified(f)]), before)
})

test('a web build that writes the same files again leaves the asset table and the program alone', () => {
  build()
  const table = modified(TABLE)
  const program = modified(PROGRAM)
  const contents = () => distFiles().map((f) => [f, fs.readFileSync(f, 'utf8')])
  const before = contents()
  // A build setting that no source reads changes the inputs' digest but not what the build writes.
  const output = build({ VITE_WISPLET_REBUILD_PROBE: String(Date.now()) })
  assert.doesNotMatch(output, /web app unchanged/, 'the web app was built again')
  assert.deepEqual(contents(), before)
  assert.equal(modified(TABLE), table, 'the asset table was not rewritten')
  assert.equal(modified(PROGRAM), program, 'the program was not relinked')
  // Back to the digest of the plain environment, so the next plain build skips the web build.
  build()
})

test('scripts/run.sh builds the program only, not its tests and benchmarks', () => {
  build()
  const testProgram = path.join(repo, 'build/bin/wisplet_tests')
  const benchProgram = path.join(repo, 'build/bin/bench_snap_rect')
  const before = [testProgram, benchProgram].map(modified)
  // Sources of a test and a benchmark that are newer than their programs: a full build would
  // rebuild both.
  const now = new Date()
  for (const source of ['native/tests/after_exit_arg_test.cpp', 'native/bench/snap_rect_bench.cpp']) {
    fs.utimesSync(path.join(repo, source), now, now)
  }
  try {
    const env = { ...process.env }
    delete env.DISPLAY
    delete env.WAYLAND_DISPLAY
    // Without a display the script stops after the build, before it would start the program.
    const run = spawnSync('bash', ['scripts/run.sh'], { cwd: repo, env, encoding: 'utf8' })
    assert.equal(run.status, 1, run.stdout + run.stderr)
    assert.match(run.stderr, /No display/)
    assert.deepEqual([testProgram, benchProgram].map(modified), before)
    assert.ok(fs.existsSync(PROGRAM))
  } finally {
    build()
  }
})
