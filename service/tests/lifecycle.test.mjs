// The stand-in's own life: its cluster ends with it, also when the process that started it is
// killed, and a data directory given to it keeps the accounts and rows across starts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startStandIn, newClient, noteRow, database } from './helpers.mjs';

function postmasterPid(dataDir) {
  return Number(readFileSync(join(dataDir, 'pgdata', 'postmaster.pid'), 'utf8').split('\n')[0]);
}

// A process that has ended but not been reaped yet (a zombie) counts as gone.
function alive(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0] !== 'Z';
  } catch {
    return false;
  }
}

/** `pid` and every process below it. */
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch { /* ended meanwhile */ }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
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
    console.log(JSON.stringify({ dataDir: svc.dataDir, url: svc.url, service: svc.pid }));
    setInterval(() => {}, 1000);
  `;
  const parent = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve) => parent.stdout.once('data', (d) => resolve(d.toString())));
  const { dataDir, url, service } = JSON.parse(line);
  const pid = postmasterPid(dataDir);
  assert.equal((await fetch(url)).status, 200);

  // Should the wait below run out, the failure tells which part was left behind.
  let waitingFor = 'the cluster to end';
  t.signal.addEventListener('abort', () => {
    if (waitingFor === null) return // the signal also aborts when the test ends
    console.log(`still waiting for ${waitingFor}: service ${alive(service) ? 'running' : 'gone'}` +
      ` (its processes ${JSON.stringify(processTree(service))}), postmaster ${alive(pid) ? 'running' : 'gone'},` +
      ` data directory ${existsSync(dataDir) ? JSON.stringify(readdirSync(dataDir)) : 'removed'}`);
  });
  parent.kill('SIGKILL');
  await gone(pid, t.signal);
  waitingFor = 'the data directory to go';
  while (existsSync(dataDir) && !t.signal.aborted) await new Promise((r) => setTimeout(r, 50));
  if (!t.signal.aborted) waitingFor = null;
  await assert.rejects(fetch(url), 'nothing answers on the port any more');
});

test('killed by the process that started it, the service cleans up though its errors have nowhere to go', { timeout: 60000 }, async (t) => {
  const script = `
    import { startStandIn } from ${JSON.stringify(new URL('../standin/launch.mjs', import.meta.url).href)};
    const svc = await startStandIn();
    console.log(JSON.stringify({ dataDir: svc.dataDir, service: svc.pid }));
    setInterval(() => {}, 1000);
  `;
  const parent = spawn(process.execPath, ['--input-type=module', '-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve) => parent.stdout.once('data', (d) => resolve(d.toString())));
  const { dataDir, service } = JSON.parse(line);
  const pid = postmasterPid(dataDir);

  // Held still, the service learns of its parent's end only together with its connections'
  // end, which it reports on the error output its parent had read: a pipe that nobody reads now.
  process.kill(service, 'SIGSTOP');
  try {
    const parentEnded = new Promise((resolve) => parent.once('exit', resolve));
    parent.kill('SIGKILL');
    await parentEnded;
    const db = await database({ dataDir });
    await db.query(`select pg_terminate_backend(pid) from pg_stat_activity
      where pid <> pg_backend_pid() and backend_type = 'client backend'`);
    await db.end();
  } finally {
    process.kill(service, 'SIGCONT');
  }
  await gone(service, t.signal);
  assert.equal(existsSync(dataDir), false, 'the service removed its data directory before it ended');
  await gone(pid, t.signal);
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

test('a kept data directory survives the service and its cluster being killed outright after a push', { timeout: 120000 }, async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'wisplet-standin-crash-'));
  try {
    const first = await startStandIn({ dataDir: dir, autoConfirm: true });
    const db = await database(first);
    const settings = await db.query(`select name, setting from pg_settings where name in ('fsync', 'synchronous_commit', 'full_page_writes') order by name`);
    await db.end();
    assert.deepEqual(settings.rows.map((r) => `${r.name}=${r.setting}`), ['fsync=on', 'full_page_writes=on', 'synchronous_commit=on']);

    const a = newClient(first);
    assert.equal((await a.auth.signUp({ email: 'crash@example.test', password: 'secret-1' })).error, null);
    const tree = processTree(first.pid);
    assert.ok(tree.includes(postmasterPid(dir)), 'the cluster runs under the service');
    assert.equal((await a.rpc('push_notes', { items: [noteRow('acknowledged', 1)] })).error, null);
    // At once, before anything can shut down in order: no flush but the one the commit made.
    for (const pid of tree) process.kill(pid, 'SIGKILL');
    for (const pid of tree) await gone(pid, t.signal);
    // The killed postmaster stays a zombie until something reaps it, and where nothing does (a
    // sandbox whose first process reaps no orphans) its lock file would keep any new cluster out.
    // So the second start gets the directory as the kill left it, less that lock file, which only
    // names the process that held it.
    const image = `${dir}-after-kill`;
    // cp -a keeps the owner the cluster runs as, which a copy of Node's would not.
    execFileSync('cp', ['-a', dir, image]);
    for (const name of readdirSync(join(image, 'pgdata'))) {
      if (name === 'postmaster.pid' || name.startsWith('.s.PGSQL.')) rmSync(join(image, 'pgdata', name));
    }

    const second = await startStandIn({ dataDir: image });
    try {
      const b = newClient(second);
      assert.equal((await b.auth.signInWithPassword({ email: 'crash@example.test', password: 'secret-1' })).error, null);
      assert.deepEqual((await b.from('notes').select('id')).data, [{ id: 'acknowledged' }]);
    } finally {
      await second.stop();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
    rmSync(`${dir}-after-kill`, { recursive: true, force: true });
  }
});
