// Row-level security and admin_stats: what one user's valid token can and cannot do to another's
// rows, through the client and through hand-made requests.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn, signedInUser, noteRow, rest, newClient } from './helpers.mjs';

let svc, alice, bob;
before(async () => {
  svc = await startStandIn();
  alice = await signedInUser(svc, 'alice@example.test');
  bob = await signedInUser(svc, 'bob@example.test');
  assert.equal((await alice.client.rpc('push_notes', { items: [noteRow('shared-id', 100, { body: 'alice' }), noteRow('a-only', 100)] })).error, null);
});
after(async () => { await svc?.stop(); });

async function aliceRows() {
  const { data, error } = await alice.client.from('notes').select('id, body, updated_at, deleted').order('id');
  assert.equal(error, null);
  return data;
}

test('each user reads only their own rows, with or without a condition on user_id', async () => {
  const own = await bob.client.from('notes').select('*');
  assert.deepEqual(own.data, []);
  const aimed = await bob.client.from('notes').select('*').eq('user_id', alice.user.id);
  assert.deepEqual(aimed.data, []);
  const counted = await bob.client.from('notes').select('id', { count: 'exact', head: true });
  assert.equal(counted.count, 0);
  assert.equal((await aliceRows()).length, 2);
});

test('pushing an id another user has makes a row of ones own and leaves theirs alone', async () => {
  const { error } = await bob.client.rpc('push_notes', {
    items: [{ ...noteRow('shared-id', 999, { body: 'bob' }), user_id: alice.user.id }],
  });
  assert.equal(error, null);
  assert.deepEqual((await aliceRows()).find((r) => r.id === 'shared-id'), { id: 'shared-id', body: 'alice', updated_at: 100, deleted: false });
  const bobs = await bob.client.from('notes').select('id, body, user_id');
  assert.deepEqual(bobs.data, [{ id: 'shared-id', body: 'bob', user_id: bob.user.id }]);
});

test('hand-made writes with a valid token cannot reach another user\'s rows', async () => {
  const token = bob.session.access_token;
  const before = await aliceRows();
  const attempts = [
    ['POST', '/rest/v1/notes', { ...noteRow('planted', 5), user_id: alice.user.id }, [403], '42501'],
    ['PATCH', `/rest/v1/notes?user_id=eq.${alice.user.id}`, { body: 'overwritten', updated_at: 10 ** 15 }, [200, 204]],
    ['PATCH', `/rest/v1/notes?id=eq.a-only`, { user_id: bob.user.id }, [200, 204]],
    ['DELETE', `/rest/v1/notes?user_id=eq.${alice.user.id}`, undefined, [200, 204]],
    ['POST', '/rest/v1/notes', { ...noteRow('mine', 5), user_id: bob.user.id }, [201]],
    ['PATCH', `/rest/v1/notes?id=eq.mine`, { user_id: alice.user.id }, [403], '42501'],
  ];
  for (const [method, path, body, statuses, code] of attempts) {
    const res = await rest(svc, method, path, { token, body, headers: { Prefer: 'return=representation' } });
    assert.ok(statuses.includes(res.status), `${method} ${path}: ${res.status} ${res.text}`);
    if (code) assert.equal(res.json.code, code);
    else if (res.status === 200) assert.ok(res.json.every((r) => r.user_id === bob.user.id), `${method} ${path} touched only bob's rows`);
  }
  assert.deepEqual(await aliceRows(), before);
});

test('tokens that are not the service\'s own get the REST error shape and no rows', async () => {
  const [head, body] = bob.session.access_token.split('.');
  const claims = JSON.parse(Buffer.from(body, 'base64url').toString());
  const forgedBody = Buffer.from(JSON.stringify({ ...claims, sub: alice.user.id })).toString('base64url');
  const unsigned = `${Buffer.from('{"alg":"none","typ":"JWT"}').toString('base64url')}.${forgedBody}.`;
  const roleClaim = `${head}.${Buffer.from(JSON.stringify({ ...claims, role: 'postgres' })).toString('base64url')}.x`;
  for (const token of [`${head}.${forgedBody}.${bob.session.access_token.split('.')[2]}`, unsigned, roleClaim, 'not-a-token']) {
    const res = await rest(svc, 'GET', '/rest/v1/notes?select=*', { token });
    assert.equal(res.status, 401, token);
    assert.deepEqual(Object.keys(res.json).sort(), ['code', 'details', 'hint', 'message']);
    assert.equal(res.json.code, 'PGRST301');
  }
});

test('without a signed-in user nothing is readable or writable', async () => {
  const anon = newClient(svc);
  const read = await anon.from('notes').select('*');
  assert.equal(read.error?.code, '42501');
  const push = await anon.rpc('push_notes', { items: [noteRow('anon', 1)] });
  assert.equal(push.error?.code, '42501');
  assert.equal(push.status, 401);
});

test('the administrator list and the activity table are closed to users', async () => {
  for (const table of ['admins', 'note_activity']) {
    const read = await bob.client.from(table).select('*');
    assert.equal(read.error?.code, '42501', table);
    const write = await rest(svc, 'POST', `/rest/v1/${table}`, { token: bob.session.access_token, body: { user_id: bob.user.id } });
    assert.equal(write.json.code, '42501', table);
  }
});

test('admin_stats refuses a non-administrator with 42501 and answers an administrator', async () => {
  const carol = await signedInUser(svc, 'carol@example.test');
  const refused = await carol.client.rpc('admin_stats');
  assert.equal(refused.data, null);
  assert.equal(refused.error.code, '42501');
  assert.match(refused.error.message, /forbidden/);

  await carol.client.rpc('push_notes', {
    items: [noteRow('live', 1, { body: 'abc', html: '<p>abc</p>' }), noteRow('bin', 1, { deleted: true, body: '' }), noteRow('gone', 1, { purged: true, deleted: true, body: '' })],
  });
  await svc.makeAdmin('carol@example.test');
  const { data, error } = await carol.client.rpc('admin_stats');
  assert.equal(error, null);

  assert.deepEqual(Object.keys(data).sort(), ['daily', 'db_bytes', 'notes_bytes', 'summary', 'users']);
  const s = data.summary;
  assert.equal(s.users, 3);
  assert.equal(s.new7, 3);
  assert.equal(s.new30, 3);
  assert.equal(s.active1, 3, 'alice, bob and carol all wrote today');
  assert.equal(s.active30, 3);
  assert.ok(s.notes >= 4 && s.trash === 1 && s.tombstones === 1, JSON.stringify(s));
  assert.ok(data.db_bytes > data.notes_bytes && data.notes_bytes > 0);

  assert.equal(data.daily.length, 30);
  const today = new Date().toISOString().slice(0, 10);
  assert.deepEqual(data.daily.at(-1), { day: today, active: 3, signups: 3 });
  assert.deepEqual(data.daily.map((d) => d.day), [...data.daily.map((d) => d.day)].sort(), 'oldest first');
  assert.ok(data.daily.slice(0, -1).every((d) => d.active === 0 && d.signups === 0));

  const c = data.users.find((u) => u.email === 'carol@example.test');
  assert.equal(c.id, carol.user.id);
  assert.equal(c.provider, 'email');
  assert.deepEqual([c.notes, c.trash, c.tombstones], [1, 1, 1]);
  assert.equal(c.bytes, 'abc'.length + '<p>abc</p>'.length);
  for (const key of ['created_at', 'last_sign_in_at', 'last_activity']) assert.ok(!Number.isNaN(Date.parse(c[key])), key);
  assert.equal(c.name, null);
});
