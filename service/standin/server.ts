// Routes requests to the REST, auth, realtime and control handlers, as the hosted gateway does.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { Database } from './db.ts';
import type { AuthService, GoogleIdentity } from './auth.ts';
import type { Realtime } from './realtime.ts';
import { callerFromToken, checkApiKey, corsHeaders, GatewayError, readJson, redirect, sendEmpty, sendJson, bearer, type Keys } from './http.ts';
import { handleRpc, handleTable, type SchemaCache } from './rest.ts';
import { RestError } from './rest-query.ts';
import { AUTH_BODY_LIMIT, AuthError } from './auth.ts';

export interface ServerParts {
  db: Database;
  cache: SchemaCache;
  keys: Keys;
  auth: AuthService;
  realtime: Realtime;
}

// Browser navigations (confirmation links, the sign-in redirects) carry no API key.
const OPEN_AUTH_PATHS = new Set(['/verify', '/authorize', '/callback']);

export function createStandInServer(parts: ServerParts): Server {
  const server = createServer((req, res) => {
    route(req, res, parts).catch((err) => fail(res, err));
  });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    if (url.pathname === '/realtime/v1/websocket') parts.realtime.upgrade(req, socket, head, url);
    else socket.destroy();
  });
  return server;
}

function fail(res: ServerResponse, err: unknown): void {
  if (res.headersSent) {
    res.destroy();
    return;
  }
  if (err instanceof RestError) return sendJson(res, err.status, err.body());
  if (err instanceof GatewayError) return sendJson(res, err.status, err.body);
  if (err instanceof AuthError) return sendJson(res, err.status, { code: err.code, message: err.message });
  console.error('stand-in:', err);
  sendJson(res, 500, { code: 'PGRST000', details: null, hint: null, message: 'Internal server error' });
}

async function route(req: IncomingMessage, res: ServerResponse, p: ServerParts): Promise<void> {
  for (const [k, v] of Object.entries(corsHeaders(req))) res.setHeader(k, v);
  if (req.method === 'OPTIONS') return sendEmpty(res, 204);
  const url = new URL(req.url ?? '/', 'http://localhost');
  const path = url.pathname;

  if (path.startsWith('/rest/v1/')) {
    const keyKind = checkApiKey(req, url, p.keys);
    const caller = callerFromToken(bearer(req), keyKind, p.keys);
    const profile = req.headers['accept-profile'] ?? req.headers['content-profile'];
    if (profile !== undefined && profile !== 'public') {
      throw new RestError(406, 'PGRST106', 'The schema must be one of the following: public');
    }
    const rest = path.slice('/rest/v1/'.length);
    const rpc = /^rpc\/([^/]+)$/.exec(rest);
    if (rpc) return handleRpc(req, res, decodeURIComponent(rpc[1]), p.db, p.cache, caller);
    if (/^[^/]+$/.test(rest)) return handleTable(req, res, url, decodeURIComponent(rest), p.db, p.cache, caller);
    throw new RestError(404, 'PGRST125', `Invalid path specified in request URL`);
  }

  if (path.startsWith('/auth/v1/')) {
    const sub = path.slice('/auth/v1'.length);
    if (!OPEN_AUTH_PATHS.has(sub)) checkApiKey(req, url, p.keys);
    return p.auth.handle(req, res, url, sub);
  }

  if (path === '/standin/google/authorize' && req.method === 'GET' && p.auth.googleEnabled) return redirect(res, p.auth.providerPage(url));
  if (path.startsWith('/standin/')) return control(req, res, url, path, p);

  if (path === '/' && req.method === 'GET') {
    res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8' });
    res.end('Wisplet sync stand-in\n');
    return;
  }
  sendJson(res, 404, { message: 'no Route matched with those values' });
}

// Test hooks, for the holder of the service key only.
async function control(req: IncomingMessage, res: ServerResponse, url: URL, path: string, p: ServerParts): Promise<void> {
  if (checkApiKey(req, url, p.keys) !== 'service') {
    throw new GatewayError(403, { message: 'This endpoint needs the service key' });
  }
  if (path === '/standin/mailbox' && req.method === 'GET') return sendJson(res, 200, p.auth.mailbox);
  if (path === '/standin/admins' && req.method === 'POST') {
    const body = (await readJson(req, AUTH_BODY_LIMIT)) as { email?: unknown };
    if (typeof body?.email !== 'string') throw new RestError(400, 'PGRST102', 'email missing');
    const r = await p.db.admin.query(
      `insert into public.admins (user_id) select id from auth.users where lower(email) = lower($1)
       on conflict do nothing returning user_id`, [body.email]);
    const exists = await p.db.admin.query('select 1 from auth.users where lower(email) = lower($1)', [body.email]);
    if (!exists.rowCount) throw new RestError(404, 'PGRST116', `no user with the address ${body.email}`);
    return sendJson(res, 200, { added: r.rowCount === 1 });
  }
  if (path === '/standin/google-identity' && req.method === 'POST') {
    if (!p.auth.googleEnabled) throw new RestError(404, 'PGRST125', 'The test Google provider is off: start the service with it');
    const body = (await readJson(req, AUTH_BODY_LIMIT)) as GoogleIdentity;
    const ok = body && typeof body === 'object' &&
      (('error' in body && typeof body.error === 'string') || ('email' in body && typeof body.email === 'string'));
    if (!ok) throw new RestError(400, 'PGRST102', 'expected {email, name?, sub?} or {error, error_description?}');
    p.auth.googleIdentity = body;
    return sendEmpty(res, 204);
  }
  throw new RestError(404, 'PGRST125', 'Invalid path specified in request URL');
}
