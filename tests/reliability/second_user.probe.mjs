// Another user on the same machine, sharing the runtime directory (or with none set): whatever
// that user puts where the single-instance socket would go (a listener, a stray file), this
// user's launches never hand it their arguments and never fail because of it.

import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { test } from 'node:test'

import { IDENTIFIER, PROGRAM, environment, makeHome, removeHome, start, stop, waitFor } from '../e2e/desktop/lib/program.mjs'
import { report } from './counts.mjs'

const NOBODY = 65534

// A listener of the other user at `socketPath` that writes what it hears to `heardPath`.
function otherUsersListener(socketPath, heardPath) {
  const script = `
    const net = require('node:net'), fs = require('node:fs')
    fs.writeFileSync(${JSON.stringify(heardPath)}, '')
    net.createServer((c) => c.on('data', (d) => { fs.appendFileSync(${JSON.stringify(heardPath)}, d); c.write('ok\\n') }))
      .listen(${JSON.stringify(socketPath)}, () => fs.chmodSync(${JSON.stringify(socketPath)}, 0o777))`
  return spawn('setpriv', [`--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups', '--', process.execPath, '-e', script],
    { stdio: 'ignore' })
}

test('another user sharing the runtime directory gets nothing and blocks nothing', { timeout: 300000 }, async () => {
  if (process.getuid() !== 0) return  // acting as another user needs root
  const failures = []
  let tries = 0
  const shared = fs.mkdtempSync(path.join(os.tmpdir(), 'wisplet-shared-'))
  fs.chmodSync(shared, 0o1777)
  const cases = [
    ['a listener in a shared runtime directory', shared, path.join(shared, `${IDENTIFIER}.instance`), 'listen'],
    ['a stray file in a shared runtime directory', shared, path.join(shared, `${IDENTIFIER}.instance`), 'file'],
    ['a listener where an unset runtime directory used to send it', null,
      path.join(os.tmpdir(), `${IDENTIFIER}-${process.getuid()}.instance`), 'listen'],
  ]
  for (const [what, runtime, socketPath, kind] of cases) {
    tries++
    const heard = path.join(shared, 'heard.txt')
    let listener
    if (kind === 'listen') {
      listener = otherUsersListener(socketPath, heard)
      await waitFor('the other user\'s socket', () => fs.existsSync(socketPath))
    } else {
      fs.writeFileSync(socketPath, 'not a socket')
      fs.chownSync(socketPath, NOBODY, NOBODY)
    }
    const home = makeHome()
    const extra = runtime ? { XDG_RUNTIME_DIR: runtime } : { XDG_RUNTIME_DIR: '' }
    let program
    try {
      program = await start(home, { extra })
      // A second launch reaches this user's instance, not the other user's socket.
      execFileSync(PROGRAM, ['secret-argument'], { env: environment(home, extra), timeout: 20000 })
      await waitFor('the library window', async () =>
        (await program.automation.windows()).some((w) => w.label === 'library'))
      if (kind === 'listen' && fs.readFileSync(heard, 'utf8') !== '')
        failures.push(`${what}: the other user heard ${fs.readFileSync(heard, 'utf8').slice(0, 100)}`)
    } catch (err) {
      failures.push(`${what}: ${err.message}`)
    } finally {
      if (program) await stop(program)
      removeHome(home)
      listener?.kill()
      fs.rmSync(socketPath, { force: true })
      fs.rmSync(heard, { force: true })
    }
  }
  fs.rmSync(shared, { recursive: true, force: true })
  report('second user', tries, failures.length, failures)
  assert.deepEqual(failures, [])
})
