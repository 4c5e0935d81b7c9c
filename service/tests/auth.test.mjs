// The auth interface through the real client: sign-up with a confirmation link, password sign-in,
// refresh, sign-out and the Google authorization-code flow with PKCE.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes, scryptSync } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { startStandIn, newClient, follow, signedInUser, memoryStorage, database, ROOMY_LIMITS } from './helpers.mjs';

const APP = 'http://127.0.0.1:9/app/';
const LOOPBACK = 'http://127.0.0.1:47321';

let svc;
// This file signs in far more often than the hosted service lets one client do.
before(async () => { svc = await startStandIn({ googleTestProvider: true, ...ROOMY_LIMITS }); });
after(async () => { await svc?.stop(); });

async function lastMailTo(email) {
  return (await svc.mailbox()).filter((m) => m.to === email).at(-1);
}

test('sign-up mails a confirmation link; the address signs in only once it is opened', async () => {
  const client = newClient(svc);
  const up = await client.auth.signUp({ email: 'New.User@Example.test', password: 'secret-1', options: { emailRedirectTo: APP } });
  assert.equal(up.error, null);
  assert.equal(up.data.session, null, 'no session: a confirmation mail went out');
  assert.equal(up.data.user.email, 'new.user@example.test');

  const early = await client.auth.signInWithPassword({ email: 'new.user@example.test', password: 'secret-1' });
  assert.equal(early.error.message, 'Email not confirmed');

  const mail = await lastMailTo('new.user@example.test');
  assert.ok(mail.link.startsWith(`${svc.url}/auth/v1/verify?`));
  const landed = await follow(svc, mail.link);
  assert.equal(`${landed.origin}${landed.pathname}`, APP, 'the link leads to the given address');
  const code = landed.searchParams.get('code');
  assert.ok(code, 'PKCE sign-up comes back with a code');
  const exchanged = await client.auth.exchangeCodeForSession(code);
  assert.equal(exchanged.error, null);
  assert.equal(exchanged.data.user.email, 'new.user@example.test');

  const again = await follow(svc, mail.link);
  assert.equal(again.searchParams.get('error_code'), 'otp_expired', 'a link works once');

  const signIn = await newClient(svc).auth.signInWithPassword({ email: 'new.user@example.test', password: 'secret-1' });
  assert.equal(signIn.error, null);
  assert.ok(signIn.data.session.access_token);
});

test('sign-up and sign-in errors carry the messages the account view matches', async () => {
  await signedInUser(svc, 'taken@example.test', 'right-password');
  const client = newClient(svc);
  const cases = [
    [() => client.auth.signUp({ email: 'taken@example.test', password: 'whatever1' }), 'User already registered', 'user_already_exists'],
    [() => client.auth.signUp({ email: 'short@example.test', password: '12345' }), 'Password should be at least 6 characters.', 'weak_password'],
    [() => client.auth.signUp({ email: 'not-an-address', password: '123456' }), 'Unable to validate email address: invalid format', 'validation_failed'],
    [() => client.auth.signInWithPassword({ email: 'taken@example.test', password: 'wrong-password' }), 'Invalid login credentials', 'invalid_credentials'],
    [() => client.auth.signInWithPassword({ email: 'nobody@example.test', password: 'wrong-password' }), 'Invalid login credentials', 'invalid_credentials'],
  ];
  for (const [call, message, code] of cases) {
    const { error } = await call();
    assert.equal(error?.message, message);
    assert.equal(error.code, code);
  }
});

test('a sign-up for an address waiting for confirmation mails the link again and keeps the first password', async () => {
  const email = 'owner@example.test';
  const owner = await newClient(svc).auth.signUp({ email, password: 'owners-password', options: { emailRedirectTo: APP } });
  assert.equal(owner.error, null);
  const squatter = await newClient(svc).auth.signUp({ email, password: 'squatters-password', options: { emailRedirectTo: APP } });
  assert.equal(squatter.error, null, 'the answer does not tell that the address is taken');
  assert.equal(squatter.data.user.id, owner.data.user.id);

  const mails = (await svc.mailbox()).filter((m) => m.to === email);
  assert.equal(mails.length, 2);
  await follow(svc, mails[1].link); // the owner confirms with the newest mail
  const byOwner = await newClient(svc).auth.signInWithPassword({ email, password: 'owners-password' });
  assert.equal(byOwner.error, null);
  const bySquatter = await newClient(svc).auth.signInWithPassword({ email, password: 'squatters-password' });
  assert.equal(bySquatter.error?.code, 'invalid_credentials');
  const older = await follow(svc, mails[0].link);
  assert.equal(older.searchParams.get('error_code'), 'otp_expired', 'once confirmed, the other link is spent too');
});

test('new passwords are stored as bcrypt at cost 10; an older scrypt hash still signs in and is replaced', async () => {
  const db = await database(svc);
  try {
    await signedInUser(svc, 'hashed@example.test', 'bcrypt-password');
    const stored = async (email) => (await db.query('select encrypted_password from auth.users where email = $1', [email])).rows[0].encrypted_password;
    assert.match(await stored('hashed@example.test'), /^\$2[aby]\$10\$/);

    // A hash as earlier versions of the service wrote it: scrypt at Node's defaults.
    await signedInUser(svc, 'legacy@example.test', 'first-password');
    const salt = randomBytes(16);
    const legacy = `scrypt$${salt.toString('base64')}$${scryptSync('old-password', salt, 32).toString('base64')}`;
    await db.query('update auth.users set encrypted_password = $2 where email = $1', ['legacy@example.test', legacy]);
    const wrong = await newClient(svc).auth.signInWithPassword({ email: 'legacy@example.test', password: 'first-password' });
    assert.equal(wrong.error?.code, 'invalid_credentials');
    assert.equal(await stored('legacy@example.test'), legacy, 'a failed sign-in replaces nothing');
    const right = await newClient(svc).auth.signInWithPassword({ email: 'legacy@example.test', password: 'old-password' });
    assert.equal(right.error, null);
    assert.match(await stored('legacy@example.test'), /^\$2[aby]\$10\$/);
    const again = await newClient(svc).auth.signInWithPassword({ email: 'legacy@example.test', password: 'old-password' });
    assert.equal(again.error, null, 'the new hash holds the same password');
  } finally {
    await db.end();
  }
});

// Processor time the service has used so far (all its threads), in clock ticks.
function cpuTicks(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

test('a sign-in for an unknown address checks a password as long as one for a known address', async () => {
  await signedInUser(svc, 'known@example.test', 'the-password');
  const work = async (email) => {
    const start = cpuTicks(svc.pid);
    for (let i = 0; i < 6; i++) {
      const { error } = await newClient(svc).auth.signInWithPassword({ email, password: `guess-${i}` });
      assert.equal(error?.code, 'invalid_credentials');
    }
    return cpuTicks(svc.pid) - start;
  };
  const known = await work('known@example.test');
  const unknown = await work('unknown@example.test');
  // Processor time, not the clock: a busy machine stretches both alike. A refusal without a
  // password check costs a small part of one with it.
  assert.ok(unknown >= known / 2, `unknown address: ${unknown} ticks, known address: ${known} ticks`);
});

test('started with the app\'s address, links lead to the app, also when the address asked for is not permitted', async () => {
  const hosted = await startStandIn({ appUrl: 'https://notes.example/app/' });
  try {
    const cases = [
      ['https://notes.example/app/?from=mail', 'https://notes.example/app/?from=mail'],
      ['https://notes.example/admin/', 'https://notes.example/admin/'],
      ['https://evil.example/app/', 'https://notes.example/app/'],
      [undefined, 'https://notes.example/app/'],
      ['http://127.0.0.1:9/app/', 'http://127.0.0.1:9/app/'],
    ];
    for (const [i, [asked, landing]] of cases.entries()) {
      const email = `app-${i}@example.test`;
      await newClient(hosted).auth.signUp({ email, password: 'secret-1', options: { emailRedirectTo: asked } });
      const link = (await hosted.mailbox()).find((m) => m.to === email).link;
      const landed = await follow(hosted, link);
      assert.equal(`${landed.origin}${landed.pathname}${landed.search.replace(/[?&]code=[^&]*/, '')}`, landing, String(asked));
    }
  } finally {
    await hosted.stop();
  }
});

test('a confirmation link never sends the browser to an outside address', async () => {
  const client = newClient(svc);
  await client.auth.signUp({ email: 'redirect@example.test', password: 'secret-1', options: { emailRedirectTo: 'https://evil.example/steal' } });
  const res = await fetch((await lastMailTo('redirect@example.test')).link, { redirect: 'manual' });
  assert.equal(res.status, 302);
  assert.equal(new URL(res.headers.get('location')).origin, svc.url, 'the service\'s own page instead');
});

test('refresh gives a new token pair; sign-out ends the session for the old tokens too', async () => {
  const { client, session } = await signedInUser(svc, 'refresh@example.test');
  const refreshed = await client.auth.refreshSession();
  assert.equal(refreshed.error, null);
  assert.notEqual(refreshed.data.session.refresh_token, session.refresh_token);
  assert.equal(refreshed.data.user.id, session.user.id);
  const fresh = refreshed.data.session;

  const user = await client.auth.getUser();
  assert.equal(user.data.user.email, 'refresh@example.test');

  assert.equal((await client.auth.signOut()).error, null);
  assert.equal((await client.auth.getSession()).data.session, null);

  const probe = newClient(svc);
  const stale = await probe.auth.getUser(fresh.access_token);
  assert.equal(stale.error?.name, 'AuthSessionMissingError', 'the signed-out session no longer counts');
  const storage = memoryStorage();
  const other = newClient(svc, storage);
  const reuse = await other.auth.refreshSession({ refresh_token: fresh.refresh_token });
  assert.match(reuse.error?.message ?? '', /Invalid Refresh Token/);
});

async function googleSignIn(client, redirectTo = LOOPBACK) {
  const { data, error } = await client.auth.signInWithOAuth({ provider: 'google', options: { redirectTo, skipBrowserRedirect: true } });
  assert.equal(error, null);
  return follow(svc, data.url);
}

test('Google sign-in by PKCE: the browser comes back to the loopback address with a code for a session', async () => {
  await svc.setGoogleIdentity({ email: 'g.person@example.test', name: 'G Person' });
  const client = newClient(svc);
  const back = await googleSignIn(client);
  assert.equal(back.origin, LOOPBACK);
  const code = back.searchParams.get('code');
  assert.ok(code);

  const intruder = newClient(svc);
  const stolen = await intruder.auth.exchangeCodeForSession(code);
  assert.ok(stolen.error, 'without the code verifier the code is worthless');

  const second = await googleSignIn(client);
  const exchanged = await client.auth.exchangeCodeForSession(second.searchParams.get('code'));
  assert.equal(exchanged.error, null);
  assert.equal(exchanged.data.user.email, 'g.person@example.test');
  assert.equal(exchanged.data.user.app_metadata.provider, 'google');
  assert.equal(exchanged.data.user.user_metadata.full_name, 'G Person');

  const replay = await newClient(svc).auth.exchangeCodeForSession(second.searchParams.get('code'));
  assert.ok(replay.error, 'a code works once');

  const again = newClient(svc);
  const third = await again.auth.exchangeCodeForSession((await googleSignIn(again)).searchParams.get('code'));
  assert.equal(third.data.user.id, exchanged.data.user.id, 'the same Google identity is the same account');
});

test('Google sign-in that the provider refuses comes back with error_description', async () => {
  await svc.setGoogleIdentity({ error: 'access_denied', error_description: 'The user denied access' });
  const back = await googleSignIn(newClient(svc));
  assert.equal(back.origin, LOOPBACK);
  assert.equal(back.searchParams.get('code'), null);
  assert.equal(back.searchParams.get('error'), 'access_denied');
  assert.equal(back.searchParams.get('error_description'), 'The user denied access');
  await svc.setGoogleIdentity({ email: 'google.user@example.test' });
});

test('Google sign-in joins the account of its address; a password set by an unconfirmed sign-up stops working', async () => {
  const owner = await signedInUser(svc, 'both@example.test', 'owners-password');
  await newClient(svc).auth.signUp({ email: 'squatted@example.test', password: 'squatters-password' });

  for (const [email, password, keepsPassword] of [
    ['both@example.test', 'owners-password', true],
    ['squatted@example.test', 'squatters-password', false],
  ]) {
    await svc.setGoogleIdentity({ email, name: 'Owner' });
    const client = newClient(svc);
    const { data, error } = await client.auth.exchangeCodeForSession((await googleSignIn(client)).searchParams.get('code'));
    assert.equal(error, null);
    if (email === 'both@example.test') assert.equal(data.user.id, owner.user.id);
    const withPassword = await newClient(svc).auth.signInWithPassword({ email, password });
    assert.equal(withPassword.error === null, keepsPassword, `${email}: ${withPassword.error?.message}`);
  }
  await svc.setGoogleIdentity({ email: 'google.user@example.test' });
});

test('a provider other than Google is refused as not enabled', async () => {
  const { data } = await newClient(svc).auth.signInWithOAuth({ provider: 'github', options: { redirectTo: LOOPBACK, skipBrowserRedirect: true } });
  const res = await fetch(data.url, { redirect: 'manual' });
  assert.equal(res.status, 400);
  assert.match((await res.json()).message, /provider is not enabled/);
});

test('with auto-confirm a sign-up signs in at once', async () => {
  const quick = await startStandIn({ autoConfirm: true });
  try {
    const up = await newClient(quick).auth.signUp({ email: 'instant@example.test', password: 'secret-1' });
    assert.equal(up.error, null);
    assert.ok(up.data.session?.access_token);
    assert.deepEqual(await quick.mailbox(), []);
  } finally {
    await quick.stop();
  }
});

test('an expired access token is refused until the client refreshes it', async () => {
  const short = await startStandIn({ jwtExpirySeconds: 1 });
  try {
    const { client, session } = await signedInUser(short, 'expiry@example.test');
    while (Date.now() < session.expires_at * 1000 + 1000) await new Promise((r) => setTimeout(r, 100));
    const res = await fetch(`${short.url}/rest/v1/notes`, { headers: { apikey: short.publishableKey, Authorization: `Bearer ${session.access_token}` } });
    assert.equal(res.status, 401);
    assert.deepEqual(await res.json(), { code: 'PGRST303', details: null, hint: null, message: 'JWT expired' });
    const user = await fetch(`${short.url}/auth/v1/user`, { headers: { apikey: short.publishableKey, Authorization: `Bearer ${session.access_token}` } });
    assert.equal((await user.json()).code, 'bad_jwt');

    // The refresh token outlives the access token. (The new access token again lasts only a
    // second, too short to use reliably on a busy machine.)
    const refreshed = await client.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.ok(refreshed.data.session.expires_at > session.expires_at);
    assert.notEqual(refreshed.data.session.access_token, session.access_token);
  } finally {
    await short.stop();
  }
});
