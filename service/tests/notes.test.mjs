// push_notes and the pull and id-listing queries, through the real client on real PostgreSQL.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn, signedInUser, noteRow, rest } from './helpers.mjs';

let svc;
before(async () => { svc = await startStandIn(); });
after(async () => { await svc?.stop(); });

async function pullAll(client) {
  const { data, error } = await client.from('notes').select('*').order('server_updated_at', { ascending: true }).limit(500);
  assert.equal(error, null);
  return data;
}

test('a pushed note comes back whole, owned by the caller and stamped by the service', async () => {
  const { client, user } = await signedInUser(svc, 'rows@example.test');
  const row = noteRow('n-1', 1700000000123, {
    html: '<p>hi</p>', tags: ['일', 'two'], pinned: true, color: 'mint', created_at: 1699999999999,
    user_id: '00000000-0000-0000-0000-000000000000', server_updated_at: '2000-01-01T00:00:00Z',
  });
  const before = Date.now();
  const push = await client.rpc('push_notes', { items: [row] });
  assert.equal(push.error, null);

  const [got] = await pullAll(client);
  const { user_id, server_updated_at, ...columns } = got;
  const { user_id: _u, server_updated_at: _s, ...sent } = row;
  assert.deepEqual(columns, sent);
  assert.equal(user_id, user.id, 'the owner is the signed-in user, not what the item says');
  assert.match(server_updated_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+\+00:00$/);
  assert.ok(Date.parse(server_updated_at) >= before - 1000, 'the service time, not the item\'s');
});

test('a stored row changes only for a greater updated_at, and only then gets a new write time', async () => {
  const { client } = await signedInUser(svc, 'rule@example.test');
  await client.rpc('push_notes', { items: [noteRow('r', 100, { body: 'stored' })] });
  const [stored] = await pullAll(client);

  for (const { updatedAt, body, changes } of [
    { updatedAt: 100, body: 'equal', changes: false },
    { updatedAt: 99, body: 'older', changes: false },
    { updatedAt: 101, body: 'newer', changes: true },
  ]) {
    const [current] = await pullAll(client);
    const { error } = await client.rpc('push_notes', { items: [noteRow('r', updatedAt, { body })] });
    assert.equal(error, null);
    const [after] = await pullAll(client);
    if (changes) {
      assert.equal(after.body, body);
      assert.equal(after.updated_at, updatedAt);
      assert.ok(after.server_updated_at > current.server_updated_at, 'a write moves server_updated_at');
    } else {
      assert.deepEqual(after, current, `updated_at ${updatedAt} must leave the row as it is`);
    }
  }
  assert.notEqual((await pullAll(client))[0].body, stored.body);
});

test('several items with one id in a call: the newest wins instead of the call failing', async () => {
  const { client } = await signedInUser(svc, 'dupes@example.test');
  const { error } = await client.rpc('push_notes', {
    items: [noteRow('d', 5, { body: 'five' }), noteRow('d', 9, { body: 'nine' }), noteRow('d', 7, { body: 'seven' })],
  });
  assert.equal(error, null);
  const rows = await pullAll(client);
  assert.equal(rows.length, 1);
  assert.equal(rows[0].body, 'nine');
});

// Pages on (server_updated_at, id) strictly after the last row read, as the sync engine's pull does.
async function keysetPull(client) {
  const seen = [];
  let last = null;
  for (;;) {
    let q = client.from('notes').select('*');
    if (last) {
      q = q.gte('server_updated_at', last.server_updated_at)
        .or(`server_updated_at.gt.${last.server_updated_at},id.gt.${last.id}`);
    }
    const { data, error } = await q.order('server_updated_at', { ascending: true }).order('id', { ascending: true }).limit(500);
    assert.equal(error, null);
    seen.push(...data);
    if (data.length < 500) return seen;
    last = data.at(-1);
  }
}

function writeTimes(rows) {
  const times = new Map();
  for (const r of rows) times.set(r.server_updated_at, (times.get(r.server_updated_at) ?? 0) + 1);
  return times;
}

test('1,200 notes pushed 500/500/200: one write time per call, and keyset paging reads every row once', async () => {
  const { client } = await signedInUser(svc, 'many@example.test');
  const ids = Array.from({ length: 1200 }, (_, i) => `m-${String(i).padStart(4, '0')}`);
  for (let i = 0; i < ids.length; i += 500) {
    const { error } = await client.rpc('push_notes', { items: ids.slice(i, i + 500).map((id) => noteRow(id, 10)) });
    assert.equal(error, null);
  }
  const seen = await keysetPull(client);
  assert.deepEqual(seen.map((r) => r.id), ids, 'every row once, in (server_updated_at, id) order');
  const times = writeTimes(seen);
  assert.deepEqual([...times.values()], [500, 500, 200], 'rows of one call share their write time');

  // The plain cursor query of a pull: strictly after a time, ascending, at most 500.
  const [firstTime, secondTime] = [...times.keys()];
  const after = await client.from('notes').select('id').gt('server_updated_at', firstTime).order('server_updated_at').limit(500);
  assert.equal(after.error, null);
  assert.deepEqual(after.data.map((r) => r.id), ids.slice(500, 1000));
  const cursorIso = new Date(Date.parse(secondTime) - 5000).toISOString();
  const overlap = await client.from('notes').select('id', { count: 'exact' }).gt('server_updated_at', cursorIso).limit(1);
  assert.equal(overlap.count, 1200, 'an ISO UTC text with milliseconds works as the cursor');

  // The id listing: id only, by id, 500 at a time.
  const pages = [];
  for (let offset = 0; ; offset += 500) {
    const { data, error } = await client.from('notes').select('id').order('id', { ascending: true }).range(offset, offset + 499);
    assert.equal(error, null);
    pages.push(data.length);
    assert.deepEqual(data.map((r) => r.id), ids.slice(offset, offset + 500));
    if (data.length < 500) break;
  }
  assert.deepEqual(pages, [500, 500, 200]);
});

test('1,200 rows of a single write time are all read by keyset paging, never by the time alone', async () => {
  const { client, session } = await signedInUser(svc, 'onetime@example.test');
  const rows = Array.from({ length: 1200 }, (_, i) => noteRow(`t-${String(i).padStart(4, '0')}`, 10));
  const res = await rest(svc, 'POST', '/rest/v1/notes', { token: session.access_token, body: rows });
  assert.equal(res.status, 201, res.text);

  const seen = await keysetPull(client);
  assert.equal(writeTimes(seen).size, 1);
  assert.deepEqual(seen.map((r) => r.id), rows.map((r) => r.id));
  const page = await client.from('notes').select('id').order('server_updated_at').limit(500);
  const stuck = await client.from('notes').select('id').gt('server_updated_at', seen[499].server_updated_at).limit(500);
  assert.equal(page.data.length, 500);
  assert.deepEqual(stuck.data, [], 'after a full page the time alone finds nothing more: the other 700 need the id');
});

test('push_notes refuses what is not a batch of notes, and stores nothing of a refused call', async () => {
  const { client } = await signedInUser(svc, 'badpush@example.test');
  const cases = [
    { items: { id: 'x' }, code: '22023' },
    { items: Array.from({ length: 501 }, (_, i) => noteRow(`o${i}`, 1)), code: '22023' },
    { items: [noteRow('ok', 1), noteRow('bad', 'yesterday')], code: '22P02' },
    { items: [noteRow('ok', 1), { ...noteRow('x', 1), id: null }], code: '23502' },
    { items: [noteRow('ok', 1), noteRow('t', 1, { tags: 'not-a-list' })], code: '22P02' },
  ];
  for (const { items, code } of cases) {
    const { error } = await client.rpc('push_notes', { items });
    assert.equal(error?.code, code, JSON.stringify(items).slice(0, 80));
    assert.equal(typeof error.message, 'string');
  }
  assert.deepEqual(await pullAll(client), []);
});

test('text that looks like SQL is stored and read back as plain data', async () => {
  const { client } = await signedInUser(svc, 'sqlish@example.test');
  const nasty = `'); drop table public.notes; --`;
  const row = noteRow(`id"; delete from notes; --`, 3, { body: nasty, tags: [nasty, '{"a":1}'], color: "x' or '1'='1" });
  assert.equal((await client.rpc('push_notes', { items: [row] })).error, null);
  const eq = await client.from('notes').select('id, body, tags, color').eq('body', nasty);
  assert.equal(eq.error, null);
  assert.deepEqual(eq.data, [{ id: row.id, body: nasty, tags: row.tags, color: row.color }]);
  const none = await client.from('notes').select('id').eq('id', "' or '1'='1");
  assert.deepEqual(none.data, []);
  assert.equal((await pullAll(client)).length, 1, 'the table is still there and whole');
});
