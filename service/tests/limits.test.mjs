// What one client may ask of the auth endpoints, with the hosted service's default limits, and
// how large a body any endpoint reads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { startStandIn, newClient, noteRow, rest } from './helpers.mjs';

let svc;
before(async () => { svc = await startStandIn(); });
after(async () => { await svc?.stop(); });

/** A POST sent from the given local address, as a second client on this machine would send it. */
function postFrom(localAddress, service, path, body) {
  return new Promise((resolve, reject) => {
    const req = request(`${service.url}${path}`, {
      method: 'POST', localAddress,
      headers: { apikey: service.publishableKey, 'Content-Type': 'application/json' },
    }, (res) => {
      let text = '';
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, json: JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

/**
 * The answer to a POST that announces a body of `bytes` and waits for the answer before sending
 * any of it: a body too large is refused on its announced length alone.
 */
function announceBody(service, path, bytes, token) {
  return new Promise((resolve, reject) => {
    let answered = false;
    const req = request(`${service.url}${path}`, {
      method: 'POST',
      headers: {
        apikey: service.publishableKey, 'Content-Type': 'application/json', 'Content-Length': String(bytes),
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
      },
    }, (res) => {
      let text = '';
      res.on('data', (c) => { text += c; });
      res.on('end', () => {
        answered = true;
        resolve({ status: res.statusCode, json: JSON.parse(text) });
        req.destroy();
      });
    });
    req.on('error', (err) => { if (!answered) reject(err); });
    req.flushHeaders();
  });
}

test('one client gets 30 password sign-ins and sign-ups at once, then 429 until its bucket refills', async () => {
  const { error } = await newClient(svc).auth.signUp({ email: 'target@example.test', password: 'right-password' });
  assert.equal(error, null);
  // All at once. The bucket gains one request every 10 s, so a machine slow enough to spread
  // them over more than that lets that many more through.
  const started = Date.now();
  const answers = await Promise.all(Array.from({ length: 40 }, (_, i) =>
    newClient(svc).auth.signInWithPassword({ email: i % 2 ? 'target@example.test' : `other-${i}@example.test`, password: `guess-${i}` })));
  const refilled = Math.floor((Date.now() - started) / 10_000);
  const codes = answers.map((a) => a.error?.code);
  const answered = codes.filter((c) => c === 'invalid_credentials').length;
  assert.ok(answered >= 29 && answered <= 29 + refilled, `${answered} answered; the sign-up above took one of the 30`);
  assert.equal(codes.filter((c) => c === 'over_request_rate_limit').length, 40 - answered);
  const limited = answers.find((a) => a.error?.code === 'over_request_rate_limit').error;
  assert.equal(limited.status, 429);
  assert.equal(limited.message, 'Request rate limit reached');
  const signUp = await newClient(svc).auth.signUp({ email: 'later@example.test', password: 'secret-1' });
  assert.equal(signUp.error?.status, 429, 'sign-ups share the bucket');
});

test('an address is limited across clients, and another client keeps its own bucket', async () => {
  const small = await startStandIn({ signInLimit: 3 });
  try {
    const guess = (from, email) => postFrom(from, small, '/auth/v1/token?grant_type=password', { email, password: 'guess-1' });
    for (let i = 0; i < 3; i++) assert.equal((await guess('127.0.0.1', 'victim@example.test')).json.code, 'invalid_credentials');
    const cases = [
      ['127.0.0.1', 'someone@example.test', 429, 'this client has used its requests'],
      ['127.0.0.2', 'victim@example.test', 429, 'this address has had its guesses, from whichever client'],
      ['127.0.0.2', 'someone@example.test', 400, 'another client and address are not held up'],
    ];
    for (const [from, email, status, why] of cases) assert.equal((await guess(from, email)).status, status, why);
  } finally {
    await small.stop();
  }
});

test('token refreshes are limited per client', async () => {
  const small = await startStandIn({ tokenRefreshLimit: 2 });
  try {
    const codes = [];
    for (let i = 0; i < 3; i++) {
      const res = await rest(small, 'POST', '/auth/v1/token?grant_type=refresh_token', { body: { refresh_token: `not-a-token-${i}` } });
      codes.push(`${res.status} ${res.json.code}`);
    }
    assert.deepEqual(codes, ['400 refresh_token_not_found', '400 refresh_token_not_found', '429 over_request_rate_limit']);
  } finally {
    await small.stop();
  }
});

test('a body announced past its endpoint\'s limit is refused with 413 before it is read', { timeout: 120000 }, async () => {
  // A service of its own: the tests above have used up this client's sign-ins on the shared one.
  const owner = await startStandIn({ autoConfirm: true });
  try {
    const client = newClient(owner);
    const { data: { session }, error } = await client.auth.signUp({ email: 'pusher@example.test', password: 'secret-1' });
    assert.equal(error, null);
    const mib = 1024 * 1024;
    const cases = [
      ['/auth/v1/signup', mib + 1, null, 'request_too_large'],
      ['/auth/v1/token?grant_type=password', mib + 1, null, 'request_too_large'],
      ['/rest/v1/rpc/push_notes', 32 * mib + 1, session.access_token, 'PGRST413'],
    ];
    for (const [path, bytes, token, code] of cases) {
      const res = await announceBody(owner, path, bytes, token);
      assert.deepEqual([res.status, res.json.code], [413, code], path);
    }
    // A batch of 500 notes of 60 KiB each, near the largest the app sends, still goes through.
    const items = Array.from({ length: 500 }, (_, i) => noteRow(`n${i}`, 1, { html: 'x'.repeat(60 * 1024) }));
    assert.equal((await client.rpc('push_notes', { items })).error, null);
  } finally {
    await owner.stop();
  }
});
