// What one client may ask of the auth endpoints, with the hosted service's default limits, and
// how large a body any endpoint reads.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { startStandIn, newClient, signedInUser, noteRow, rest } from './helpers.mjs';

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

test('one client gets 30 password sign-ins and sign-ups at once, then 429 until its bucket refills', async () => {
  const { error } = await newClient(svc).auth.signUp({ email: 'target@example.test', password: 'right-password' });
  assert.equal(error, null);
  // All at once: the 30 of the burst are taken as they arrive, long before a new one refills.
  const answers = await Promise.all(Array.from({ length: 40 }, (_, i) =>
    newClient(svc).auth.signInWithPassword({ email: i % 2 ? 'target@example.test' : `other-${i}@example.test`, password: `guess-${i}` })));
  const codes = answers.map((a) => a.error?.code);
  assert.equal(codes.filter((c) => c === 'invalid_credentials').length, 29, 'the sign-up above took the 30th');
  assert.equal(codes.filter((c) => c === 'over_request_rate_limit').length, 11);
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

test('a body past its endpoint\'s limit is refused with 413 and nothing of it is used', async () => {
  const mib = 1024 * 1024;
  const huge = (n) => 'x'.repeat(n);
  // A service of its own: the test above has used up this client's sign-ins on the shared one.
  const owner = await startStandIn({ autoConfirm: true });
  try {
    const client = newClient(owner);
    const { data: { session }, error } = await client.auth.signUp({ email: 'pusher@example.test', password: 'secret-1' });
    assert.equal(error, null);
    const cases = [
      [owner, '/auth/v1/signup', { email: 'big@example.test', password: 'secret-1', data: { pad: huge(mib) } }, null, 413, 'request_too_large'],
      [owner, '/auth/v1/token?grant_type=password', { email: 'pusher@example.test', password: huge(mib) }, null, 413, 'request_too_large'],
      [owner, '/rest/v1/rpc/push_notes', { items: [noteRow('huge', 1, { html: huge(33 * mib) })] }, session.access_token, 413, 'PGRST413'],
    ];
    for (const [service, path, body, token, status, code] of cases) {
      const res = await rest(service, 'POST', path, { body, token });
      assert.deepEqual([res.status, res.json?.code], [status, code], path);
    }
    const stored = await client.from('notes').select('id');
    assert.deepEqual(stored.data, []);
    const big = await newClient(owner).auth.signInWithPassword({ email: 'big@example.test', password: 'secret-1' });
    assert.equal(big.error?.code, 'invalid_credentials', 'the refused sign-up made no account');
    // A batch of 500 notes of 60 KiB each, near the largest the app sends, still goes through.
    const items = Array.from({ length: 500 }, (_, i) => noteRow(`n${i}`, 1, { html: huge(60 * 1024) }));
    assert.equal((await client.rpc('push_notes', { items })).error, null);
  } finally {
    await owner.stop();
  }
});
