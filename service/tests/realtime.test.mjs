// The realtime channel as the sync engine subscribes to it: changes of one's own rows arrive,
// nobody else's do, whatever filter a subscriber asks for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn, signedInUser, noteRow } from './helpers.mjs';
import WebSocket from 'ws';

let svc;
before(async () => { svc = await startStandIn(); });
after(async () => { await svc?.stop(); });

/** Subscribes as the engine does; resolves once subscribed, collecting events into `events`. */
function subscribe(client, name, filters) {
  const events = [];
  const waiters = [];
  let channel = client.channel(name);
  for (const filter of filters) {
    channel = channel.on('postgres_changes', { event: '*', schema: 'public', table: 'notes', filter }, (p) => {
      events.push({ filter, type: p.eventType, id: p.new.id ?? p.old.id, user: p.new.user_id ?? p.old.user_id });
      for (const w of waiters.splice(0)) w();
    });
  }
  const until = async (pred) => {
    while (!pred(events)) await new Promise((r) => waiters.push(r));
  };
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve({ events, until, channel });
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
  });
}

test('a change reaches its owner\'s channel and nobody else\'s', async () => {
  const alice = await signedInUser(svc, 'rt-alice@example.test');
  const bob = await signedInUser(svc, 'rt-bob@example.test');
  const a = await subscribe(alice.client, `notes-${alice.user.id}`, [`user_id=eq.${alice.user.id}`]);
  // Bob listens on his own rows and, hoping to spy, on Alice's.
  const b = await subscribe(bob.client, 'spy', [`user_id=eq.${alice.user.id}`, `user_id=eq.${bob.user.id}`]);

  await alice.client.rpc('push_notes', { items: [noteRow('a1', 1)] });
  await alice.client.rpc('push_notes', { items: [noteRow('a1', 2, { body: 'edited' })] });
  await alice.client.rpc('push_notes', { items: [noteRow('a1', 2, { body: 'not newer' })] });
  await bob.client.rpc('push_notes', { items: [noteRow('b1', 1)] });

  await a.until((e) => e.length >= 2);
  // Changes go out in commit order on one socket: once Bob has his own, any of Alice's would be there.
  await b.until((e) => e.some((x) => x.id === 'b1'));
  assert.deepEqual(b.events, [{ filter: `user_id=eq.${bob.user.id}`, type: 'INSERT', id: 'b1', user: bob.user.id }]);

  // A row far larger than a notification can carry is still written and announced.
  const big = noteRow('a2', 1, { html: `<p>${'x'.repeat(5 * 1024 * 1024)}</p>` });
  assert.equal((await alice.client.rpc('push_notes', { items: [big] })).error, null);
  await a.until((e) => e.some((x) => x.id === 'a2'));
  assert.deepEqual(a.events.map((x) => [x.type, x.id, x.user]), [
    ['INSERT', 'a1', alice.user.id],
    ['UPDATE', 'a1', alice.user.id],
    ['INSERT', 'a2', alice.user.id],
  ], 'an ignored push changes no row and so sends nothing; Bob\'s rows never reach Alice');
  const stored = await alice.client.from('notes').select('html').eq('id', 'a2').single();
  assert.equal(stored.data.html.length, big.html.length);

  await alice.client.removeAllChannels();
  await bob.client.removeAllChannels();
});

test('the socket refuses a wrong key, and a join it cannot serve gets an error reply', async () => {
  const wrong = new WebSocket(`${svc.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=wrong&vsn=2.0.0`);
  const status = await new Promise((resolve) => {
    wrong.on('unexpected-response', (_req, res) => resolve(res.statusCode));
    wrong.on('open', () => resolve('open'));
  });
  assert.equal(status, 401);

  const sock = new WebSocket(`${svc.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${svc.publishableKey}&vsn=2.0.0`);
  await new Promise((r) => sock.on('open', r));
  const replies = [];
  const next = () => new Promise((r) => sock.once('message', (m) => r(JSON.parse(m.toString()))));
  const notes = { event: '*', schema: 'public', table: 'notes' };
  const cases = [
    [{ ...notes, schema: 'auth', table: 'users' }, svc.publishableKey, /not in the realtime publication/],
    [{ ...notes, filter: 'user_id=like.x' }, svc.publishableKey, /Invalid filter/],
    [{ ...notes, filter: 'nope=eq.1' }, svc.publishableKey, /Invalid filter/],
    [notes, 'junk.token.here', /JWSError/],
  ];
  for (const [change, token, reason] of cases) {
    const ref = String(replies.length + 1);
    sock.send(JSON.stringify(['1', ref, 'realtime:x', 'phx_join', { config: { postgres_changes: [change] }, access_token: token }]));
    const [, gotRef, topic, event, payload] = await next();
    replies.push(payload);
    assert.deepEqual([gotRef, topic, event, payload.status], [ref, 'realtime:x', 'phx_reply', 'error']);
    assert.match(payload.response.reason, reason);
  }
  sock.send('this is not JSON');
  const code = await new Promise((r) => sock.on('close', (c) => r(c)));
  assert.equal(code, 1003);
});
