// Shared set-up of the service tests: a stand-in per test file and real clients against it.
import { join } from 'node:path';
import pg from 'pg';
import ws from 'ws';
import { createClient } from '@supabase/supabase-js';
import { startStandIn, ROOMY_LIMITS } from '../standin/launch.mjs';

export { startStandIn, ROOMY_LIMITS };

export function memoryStorage() {
  const items = new Map();
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => void items.set(k, v),
    removeItem: (k) => void items.delete(k),
  };
}

/** A client set up as the app sets up its own: PKCE, session kept under "wisplet.auth". */
export function newClient(svc, storage = memoryStorage()) {
  return createClient(svc.url, svc.publishableKey, {
    auth: { flowType: 'pkce', storage, storageKey: 'wisplet.auth', persistSession: true, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: ws }, // Node 20 has no WebSocket of its own
  });
}

/** Follows a link the way a browser would, up to the first address outside the service. */
export async function follow(svc, link) {
  let url = link;
  for (let hops = 0; hops < 10; hops++) {
    if (!url.startsWith(svc.url)) return new URL(url);
    const res = await fetch(url, { redirect: 'manual' });
    const next = res.headers.get('location');
    if (res.status < 300 || res.status >= 400 || !next) {
      throw new Error(`${url} answered ${res.status} ${await res.text()}`);
    }
    url = new URL(next, url).toString();
  }
  throw new Error('too many redirects');
}

/** Signs a new user up, confirms the address through the mailed link and signs in. */
export async function signedInUser(svc, email, password = 'password-123') {
  const client = newClient(svc);
  const up = await client.auth.signUp({ email, password, options: { emailRedirectTo: 'http://127.0.0.1:9/app/' } });
  if (up.error) throw up.error;
  const mail = (await svc.mailbox()).filter((m) => m.to === email).at(-1);
  await follow(svc, mail.link);
  const signIn = await client.auth.signInWithPassword({ email, password });
  if (signIn.error) throw signIn.error;
  return { client, user: signIn.data.user, session: signIn.data.session };
}

export function noteRow(id, updatedAt, extra = {}) {
  return {
    id, body: `body of ${id}`, html: null, tags: [], pinned: false, deleted: false, purged: false,
    color: null, created_at: 1, updated_at: updatedAt, ...extra,
  };
}

/** A hand-made REST request with the given bearer token. */
export async function rest(svc, method, path, { token, body, headers = {} } = {}) {
  const res = await fetch(`${svc.url}${path}`, {
    method,
    headers: {
      apikey: svc.publishableKey,
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json = null;
  try { json = text ? JSON.parse(text) : null; } catch { /* not JSON */ }
  return { status: res.status, json, text, headers: res.headers };
}

/** A superuser connection to the service's own cluster, for fixtures the API cannot make. */
export async function database(svc) {
  const client = new pg.Client({ host: join(svc.dataDir, 'pgdata'), port: 5432, user: 'postgres', database: 'postgres' });
  await client.connect();
  return client;
}
