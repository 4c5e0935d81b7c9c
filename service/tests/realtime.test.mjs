// The realtime channel as the sync engine subscribes to it: changes of one's own rows arrive,
// nobody else's do, whatever filter a subscriber asks for.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn, signedInUser, noteRow, newClient, database } from './helpers.mjs';
import WebSocket from 'ws';

let svc;
before(async () => { svc = await startStandIn(); });
after(async () => { await svc?.stop(); });

/** Subscribes as the engine does; resolves once subscribed, collecting events into `events`. */
function subscribe(client, name, filters) {
  const events = [];
  const waiters = [];
  const statuses = [];
  let channel = client.channel(name).on('system', {}, (p) => {
    if (p.status === 'error') events.push({ system: p.message });
    for (const w of waiters.splice(0)) w();
  });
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
      statuses.push(status);
      for (const w of waiters.splice(0)) w();
      if (status === 'SUBSCRIBED') resolve({ events, until, channel, statuses });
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

// A channel that is wrongly kept open would wait for its closing for ever: the time-outs below
// turn that into a failure.
test('a channel whose session is signed out everywhere is closed with an error and hears nothing more', { timeout: 60000 }, async (t) => {
  const email = 'rt-signout@example.test';
  const alice = await signedInUser(svc, email);
  const heard = await subscribe(alice.client, `notes-${alice.user.id}`, [`user_id=eq.${alice.user.id}`]);
  t.after(() => alice.client.removeAllChannels());
  const elsewhere = newClient(svc);
  assert.equal((await elsewhere.auth.signInWithPassword({ email, password: 'password-123' })).error, null);
  assert.equal((await elsewhere.auth.signOut({ scope: 'global' })).error, null);

  const again = newClient(svc);
  assert.equal((await again.auth.signInWithPassword({ email, password: 'password-123' })).error, null);
  assert.equal((await again.rpc('push_notes', { items: [noteRow('after-sign-out', 1)] })).error, null);
  await heard.until(() => heard.statuses.includes('CLOSED'));
  assert.deepEqual(heard.events, [{ system: 'Session from session_id claim in JWT does not exist' }]);
});

/** A bare socket speaking the channel protocol, for exchanges the client library does by itself. */
async function rawSocket(service) {
  const sock = new WebSocket(`${service.url.replace('http', 'ws')}/realtime/v1/websocket?apikey=${service.publishableKey}&vsn=2.0.0`);
  await new Promise((resolve, reject) => { sock.once('open', resolve); sock.once('error', reject); });
  const inbox = [];
  const waiters = [];
  sock.on('message', (m) => {
    const [joinRef, ref, topic, event, payload] = JSON.parse(m.toString());
    inbox.push({ joinRef, ref, topic, event, payload });
    for (const w of waiters.splice(0)) w();
  });
  let ref = 0;
  const until = async (pred) => {
    for (;;) {
      const hit = inbox.find(pred);
      if (hit) return hit;
      await new Promise((r) => waiters.push(r));
    }
  };
  return {
    inbox,
    until,
    close: () => sock.close(),
    send(topic, event, payload) {
      ref += 1;
      sock.send(JSON.stringify([topic === 'phoenix' ? null : topic, String(ref), topic, event, payload]));
      return String(ref);
    },
    /** Joins `topic` for changes of the user's notes; answers the reply's status and response. */
    async join(topic, userId, token) {
      const sent = this.send(topic, 'phx_join', {
        config: { postgres_changes: [{ event: '*', schema: 'public', table: 'notes', filter: `user_id=eq.${userId}` }] }, access_token: token,
      });
      return (await until((m) => m.ref === sent && m.event === 'phx_reply')).payload;
    },
  };
}

/** What a channel was told after its join: changes by note id, errors, and its closing. */
function told(inbox, topic) {
  return inbox.filter((m) => m.topic === topic && m.ref === null && !(m.event === 'system' && m.payload.status === 'ok'))
    .map((m) => (m.event === 'postgres_changes' ? `change ${m.payload.data.record.id}` : m.event === 'system' ? `error: ${m.payload.message}` : m.event));
}

test('a channel goes on with a new token sent for it; one left with, or sent, a signed-out token is closed', { timeout: 60000 }, async (t) => {
  const email = 'rt-token@example.test';
  const first = await signedInUser(svc, email);
  const second = newClient(svc);
  const { data } = await second.auth.signInWithPassword({ email, password: 'password-123' });
  const sock = await rawSocket(svc);
  t.after(() => sock.close());
  for (const topic of ['realtime:renewed', 'realtime:stale']) {
    assert.equal((await sock.join(topic, first.user.id, first.session.access_token)).status, 'ok');
  }
  assert.equal((await first.client.auth.signOut({ scope: 'local' })).error, null);
  sock.send('realtime:renewed', 'access_token', { access_token: data.session.access_token });

  assert.equal((await second.rpc('push_notes', { items: [noteRow('renewed', 1)] })).error, null);
  await sock.until((m) => m.topic === 'realtime:renewed' && m.event === 'postgres_changes');
  await sock.until((m) => m.topic === 'realtime:stale' && m.event === 'phx_close');

  sock.send('realtime:renewed', 'access_token', { access_token: first.session.access_token });
  await sock.until((m) => m.topic === 'realtime:renewed' && m.event === 'phx_close');
  assert.deepEqual(told(sock.inbox, 'realtime:renewed'), ['change renewed', 'error: Session from session_id claim in JWT does not exist', 'phx_close']);
  assert.deepEqual(told(sock.inbox, 'realtime:stale'), ['error: Session from session_id claim in JWT does not exist', 'phx_close']);
});

test('a channel held past its token\'s expiry is closed with an error instead of hearing the next change', { timeout: 120000 }, async () => {
  const short = await startStandIn({ jwtExpirySeconds: 5 });
  const db = await database(short);
  const email = 'rt-expiry@example.test';
  const { user } = await signedInUser(short, email);
  let sock = null;
  try {
    // Signing in and joining must both fall within the token's few seconds; a busy machine may
    // need more than one go.
    let session = null;
    while (!session) {
      const { data } = await newClient(short).auth.signInWithPassword({ email, password: 'password-123' });
      sock?.close();
      sock = await rawSocket(short);
      if ((await sock.join('realtime:expiring', user.id, data.session.access_token)).status === 'ok') session = data.session;
    }
    while (Date.now() <= session.expires_at * 1000) await new Promise((r) => setTimeout(r, 100));
    // Written past the API, which would refuse the expired token anyway.
    await db.query('insert into public.notes (user_id, id, updated_at) values ($1, $2, 1)', [user.id, 'too-late']);
    await sock.until((m) => m.topic === 'realtime:expiring' && m.event === 'phx_close');
    const seen = told(sock.inbox, 'realtime:expiring');
    assert.equal(seen.length, 2, seen.join());
    assert.match(seen[0], /^error: Token has expired \d+ seconds ago$/);
  } finally {
    sock?.close();
    await db.end();
    await short.stop();
  }
});
