// The stand-in's own life: its cluster ends with it, also when the process that started it is
// killed, and a data directory given to it keeps the accounts and rows across starts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startStandIn, newClient, noteRow } from './helpers.mjs';

function postmasterPid(dataDir) {
  return Number(readFileSync(join(dataDir, 'pgdata', 'postmaster.pid'), 'utf8').split('\n')[0]);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Waits for a process to be gone; the test runner's own time-out bounds the wait, and its abort
// ends the loop, so a test that failed does not keep the test process (and the suite) waiting.
async function gone(pid, signal) {
  while (alive(pid) && !signal?.aborted) await new Promise((r) => setTimeout(r, 50));
}

test('stop() ends the cluster and removes the temporary data directory', async () => {
  const svc = await startStandIn();
  const pid = postmasterPid(svc.dataDir);
  assert.ok(alive(pid));
  await svc.stop();
  await gone(pid);
  assert.equal(existsSync(svc.dataDir), false);
});

test('killing the process that started it ends the service and its cluster', { timeout: 60000 }, async (t) => {
  const script = `
    import { startStandIn } from ${JSON.stringify(new URL('../standin/launch.mjs', import.meta.url).href)};
    const svc = await startStandIn();
    console.log(JSON.stringify({ dataDir: svc.dataDir, url: svc.url }));
    setInterval(() => {}, 1000);
  `;
  const parent = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve) => parent.stdout.once('data', (d) => resolve(d.toString())));
  const { dataDir, url } = JSON.parse(line);
  const pid = postmasterPid(dataDir);
  assert.equal((await fetch(url)).status, 200);

  parent.kill('SIGKILL');
  await gone(pid, t.signal);
  while (existsSync(dataDir) && !t.signal.aborted) await new Promise((r) => setTimeout(r, 50));
  await assert.rejects(fetch(url), 'nothing answers on the port any more');
});

test('a given data directory keeps accounts and rows across starts', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'wisplet-standin-kept-'));
  try {
    const first = await startStandIn({ dataDir: dir, autoConfirm: true });
    const a = newClient(first);
    await a.auth.signUp({ email: 'kept@example.test', password: 'secret-1' });
    assert.equal((await a.rpc('push_notes', { items: [noteRow('kept', 1)] })).error, null);
    await first.stop();
    assert.ok(existsSync(join(dir, 'pgdata')));

    const second = await startStandIn({ dataDir: dir });
    try {
      const b = newClient(second);
      assert.equal((await b.auth.signInWithPassword({ email: 'kept@example.test', password: 'secret-1' })).error, null);
      const rows = await b.from('notes').select('id');
      assert.deepEqual(rows.data, [{ id: 'kept' }]);
      const oldToken = await fetch(`${second.url}/rest/v1/notes`, {
        headers: { apikey: second.publishableKey, Authorization: `Bearer ${(await a.auth.getSession()).data.session.access_token}` },
      });
      assert.equal(oldToken.status, 401, 'tokens of an earlier start are not accepted: the secret is new');
    } finally {
      await second.stop();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
