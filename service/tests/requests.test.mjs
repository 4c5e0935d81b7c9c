// Hand-made requests: malformed ones get the service's error shapes, request text never runs as
// SQL, and the answers carry what a browser page on another origin needs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStandIn, signedInUser, noteRow, rest, newClient } from './helpers.mjs';

let svc, user;
before(async () => {
  svc = await startStandIn();
  user = await signedInUser(svc, 'requests@example.test');
  await user.client.rpc('push_notes', { items: [noteRow('keep', 1)] });
});
after(async () => { await svc?.stop(); });

const REST_SHAPE = ['code', 'details', 'hint', 'message'];

test('malformed REST requests are refused in the REST error shape, and the rows survive', async () => {
  const token = () => user.session.access_token;
  const cases = [
    ['GET', '/rest/v1/nope?select=*', {}, 404, 'PGRST205'],
    ['GET', '/rest/v1/notes?select=id;drop table public.notes', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?select=nope', {}, 400, '42703'],
    ['GET', '/rest/v1/notes?select=id,(select 1)', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?id=drop.1', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?id=eq', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?id;drop table public.notes=eq.1', {}, 400, '42703'],
    ['GET', '/rest/v1/notes?server_updated_at=gt.not-a-time', {}, 400, '22007'],
    ['GET', '/rest/v1/notes?updated_at=gt.1 or 1=1', {}, 400, '22P02'],
    ['GET', '/rest/v1/notes?id=is.1; drop', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?or=(id.eq.1', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?or=(id.eq.1,and(body.eq.2)', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?order=id;drop table public.notes', {}, 400, '42703'],
    ['GET', '/rest/v1/notes?order=id.sideways', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?limit=-1', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes?offset=1;', {}, 400, 'PGRST100'],
    ['GET', '/rest/v1/notes', { headers: { Range: 'ten-twenty' } }, 416, 'PGRST103'],
    ['GET', '/rest/v1/notes', { headers: { 'Accept-Profile': 'auth' } }, 406, 'PGRST106'],
    ['POST', '/rest/v1/rpc/push_notes', { body: '{"items": [' }, 400, 'PGRST102'],
    ['POST', '/rest/v1/rpc/push_notes', { body: '[1,2]' }, 400, 'PGRST102'],
    ['POST', '/rest/v1/rpc/push_notes', { body: { items: 'x', extra: 1 } }, 404, 'PGRST202'],
    ['POST', '/rest/v1/rpc/pg_sleep', { body: { seconds: 1 } }, 404, 'PGRST202'],
    ['POST', '/rest/v1/rpc/notes_stamp_write', { body: {} }, 404, 'PGRST202'],
    ['GET', '/rest/v1/rpc/admin_stats', {}, 405, 'PGRST101'],
    ['POST', '/rest/v1/notes', { body: { id: 'x', secret_column: 1 } }, 400, 'PGRST204'],
    ['POST', '/rest/v1/notes', { body: 'not json' }, 400, 'PGRST102'],
    ['PUT', '/rest/v1/notes', { body: {} }, 405, 'PGRST117'],
  ];
  for (const [method, path, opts, status, code] of cases) {
    const res = await rest(svc, method, path, { token: token(), ...opts });
    assert.equal(res.status, status, `${method} ${path}: ${res.text}`);
    assert.deepEqual(Object.keys(res.json).sort(), REST_SHAPE, `${method} ${path}`);
    assert.equal(res.json.code, code, `${method} ${path}: ${res.text}`);
  }
  const rows = await user.client.from('notes').select('id');
  assert.deepEqual(rows.data, [{ id: 'keep' }]);
});

test('filter values reach the database as data, quoted or not', async () => {
  const token = user.session.access_token;
  const values = [`eq.keep' or '1'='1`, 'in.(kee,"p) or true --")', 'like.*\'; drop table public.notes; --', 'eq."keep"'];
  for (const v of values) {
    const res = await rest(svc, 'GET', `/rest/v1/notes?select=id&id=${encodeURIComponent(v)}`, { token });
    assert.equal(res.status, 200, res.text);
    assert.deepEqual(res.json, [], v);
  }
  const tree = await rest(svc, 'GET', `/rest/v1/notes?select=id&or=${encodeURIComponent('(id.eq."a,b)",id.in.("keep","x,y"))')}`, { token });
  assert.deepEqual(tree.json, [{ id: 'keep' }], 'quoted values carry commas and parentheses');
  const ok = await rest(svc, 'GET', '/rest/v1/notes?select=id&id=in.(keep,other)', { token });
  assert.deepEqual(ok.json, [{ id: 'keep' }]);
});

test('requests without a valid API key get the gateway\'s answer', async () => {
  const none = await fetch(`${svc.url}/rest/v1/notes`);
  assert.equal(none.status, 401);
  assert.equal((await none.json()).message, 'No API key found in request');
  const wrong = await fetch(`${svc.url}/auth/v1/user`, { headers: { apikey: 'wrong-key' } });
  assert.equal(wrong.status, 401);
  assert.equal((await wrong.json()).message, 'Invalid API key');
  const hooks = await fetch(`${svc.url}/standin/mailbox`, { headers: { apikey: svc.publishableKey } });
  assert.equal(hooks.status, 403, 'the test hooks need the service key');
});

test('the key may come as the apikey parameter; it is never taken for a filter', async () => {
  for (const query of ['?select=id&apikey=KEY', '?apikey=KEY&select=id&id=eq.keep']) {
    const res = await fetch(`${svc.url}/rest/v1/notes${query.replace('KEY', encodeURIComponent(svc.publishableKey))}`, {
      headers: { Authorization: `Bearer ${user.session.access_token}` },
    });
    assert.equal(res.status, 200, query);
    assert.deepEqual(await res.json(), [{ id: 'keep' }], query);
  }
});

test('without the test provider, Google sign-in answers that it is not configured', async () => {
  const { data } = await newClient(svc).auth.signInWithOAuth({ provider: 'google', options: { redirectTo: 'http://127.0.0.1:9/', skipBrowserRedirect: true } });
  const start = await fetch(data.url, { redirect: 'manual' });
  assert.equal(start.status, 400);
  assert.deepEqual(await start.json(), { code: 'provider_disabled', message: 'Google sign-in is not configured on this service' });
  const page = await fetch(`${svc.url}/standin/google/authorize?state=x`, { redirect: 'manual' });
  assert.notEqual(page.status, 302, 'the provider page hands out nothing');
  const settings = await rest(svc, 'GET', '/auth/v1/settings');
  assert.equal(settings.json.external.google, false);
});

test('any origin may call: preflight and answers carry the CORS headers', async () => {
  const pre = await fetch(`${svc.url}/rest/v1/rpc/push_notes`, {
    method: 'OPTIONS',
    headers: { Origin: 'http://127.0.0.1:5173', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,apikey,content-type,x-client-info' },
  });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), '*');
  assert.match(pre.headers.get('access-control-allow-headers'), /apikey/);
  assert.match(pre.headers.get('access-control-allow-methods'), /POST/);
  const answer = await rest(svc, 'GET', '/rest/v1/notes?select=id', { token: user.session.access_token, headers: { Origin: 'http://example.test' } });
  assert.equal(answer.headers.get('access-control-allow-origin'), '*');
  assert.match(answer.headers.get('access-control-expose-headers'), /Content-Range/);
});

test('malformed auth requests get the auth error shape', async () => {
  const cases = [
    ['/auth/v1/token?grant_type=password', 'not json', 400, 'bad_json'],
    ['/auth/v1/token?grant_type=password', { email: 1 }, 400, 'validation_failed'],
    ['/auth/v1/token?grant_type=magic', {}, 400, 'validation_failed'],
    ['/auth/v1/token?grant_type=pkce', { auth_code: 'nope', code_verifier: 'nope' }, 404, 'flow_state_not_found'],
    ['/auth/v1/token?grant_type=refresh_token', { refresh_token: "' or 1=1 --" }, 400, 'refresh_token_not_found'],
    ['/auth/v1/signup', { email: "x'@example.test'); --", password: 'secret-1' }, 400, 'validation_failed'],
  ];
  for (const [path, body, status, code] of cases) {
    const res = await rest(svc, 'POST', path, { body });
    assert.equal(res.status, status, `${path}: ${res.text}`);
    assert.equal(res.json.code, code, path);
    assert.equal(typeof res.json.message, 'string');
    assert.equal(res.headers.get('x-supabase-api-version'), '2024-01-01');
  }
});
