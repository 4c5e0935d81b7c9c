// HTTP plumbing shared by the REST, auth and control handlers: CORS, JSON bodies, and working out
// who the caller is from the API key and bearer token, as the hosted gateway does.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { timingSafeEqual } from 'node:crypto';
import type { Caller } from './db.ts';
import { API_ROLES, type ApiRole } from './db.ts';
import { RestError } from './rest-query.ts';
import { looksLikeJwt, verifyJwt } from './jwt.ts';

// A push of 500 notes (the most one call sends) with room for notes of 64 KiB on average, pasted
// images and long texts among them; the largest single note is far below it.
export const REST_BODY_LIMIT = 500 * 64 * 1024;

export interface Keys {
  publishableKey: string;
  serviceKey: string;
  jwtSecret: Buffer;
}

// The hosted service answers every origin; the browser's own rules still keep cookies out.
export function corsHeaders(req: IncomingMessage): Record<string, string> {
  return {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Methods': 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS',
    'Access-Control-Allow-Headers': String(req.headers['access-control-request-headers'] ?? 'authorization, apikey, content-type, x-client-info'),
    'Access-Control-Expose-Headers': 'Content-Range, X-Supabase-Api-Version, Range-Unit',
    'Access-Control-Max-Age': '3600',
  };
}

export function sendJson(res: ServerResponse, status: number, body: unknown, headers: Record<string, string> = {}): void {
  const text = typeof body === 'string' ? body : JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', ...headers });
  res.end(res.req.method === 'HEAD' ? undefined : text);
}

export function sendEmpty(res: ServerResponse, status: number, headers: Record<string, string> = {}): void {
  res.writeHead(status, headers);
  res.end();
}

export function redirect(res: ServerResponse, location: string): void {
  res.writeHead(302, { Location: location, 'Cache-Control': 'no-store' });
  res.end();
}

/**
 * The whole body, refused (413) once it grows past `limit` bytes or says it will. The rest of a
 * refused body is read and dropped, so the answer still reaches the client.
 */
export function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const tooLarge = new RestError(413, 'PGRST413', 'Payload Too Large');
    if (Number(req.headers['content-length'] ?? 0) > limit) {
      req.resume();
      reject(tooLarge);
      return;
    }
    let chunks: Buffer[] = [];
    let size = 0;
    req.on('data', (chunk: Buffer) => {
      const refused = size > limit;
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
      else if (!refused) {
        chunks = [];
        reject(tooLarge);
      }
    });
    req.on('end', () => { if (size <= limit) resolve(Buffer.concat(chunks)); });
    req.on('error', reject);
  });
}

/** The JSON body, or the REST interface's error for one that is empty or not JSON. */
export async function readJson(req: IncomingMessage, limit: number): Promise<unknown> {
  const raw = await readBody(req, limit);
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch {
    throw new RestError(400, 'PGRST102', 'Empty or invalid json');
  }
}

function sameSecret(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

function header(req: IncomingMessage, name: string): string | undefined {
  const v = req.headers[name];
  return Array.isArray(v) ? v[0] : v;
}

export function bearer(req: IncomingMessage): string | null {
  const auth = header(req, 'authorization');
  const m = auth ? /^Bearer\s+(\S+)$/i.exec(auth) : null;
  return m ? m[1] : null;
}

export class GatewayError extends Error {
  constructor(readonly status: number, readonly body: Record<string, unknown>) {
    super(String(body.message));
  }
}

/** Which API key the request carries: the publishable one, the secret service one, or none valid. */
export function checkApiKey(req: IncomingMessage, url: URL, keys: Keys): 'publishable' | 'service' {
  const key = header(req, 'apikey') ?? url.searchParams.get('apikey');
  if (!key) {
    throw new GatewayError(401, { message: 'No API key found in request', hint: 'No `apikey` request header or url param was found.' });
  }
  if (sameSecret(key, keys.publishableKey)) return 'publishable';
  if (sameSecret(key, keys.serviceKey)) return 'service';
  throw new GatewayError(401, { message: 'Invalid API key', hint: 'Double check your Supabase `anon` or `service_role` API key.' });
}

/** The database role and claims a request runs with. */
export function callerFromToken(token: string | null, keyKind: 'publishable' | 'service', keys: Keys): Caller {
  const fallback: Caller = keyKind === 'service'
    ? { role: 'service_role', claims: { role: 'service_role' } }
    : { role: 'anon', claims: { role: 'anon' } };
  if (token === null || sameSecret(token, keys.publishableKey)) return fallback;
  if (sameSecret(token, keys.serviceKey)) return { role: 'service_role', claims: { role: 'service_role' } };
  if (!looksLikeJwt(token)) {
    throw new RestError(401, 'PGRST301', 'Expected 3 parts in JWT; got ' + token.split('.').length);
  }
  const check = verifyJwt(token, keys.jwtSecret);
  if (!check.ok) {
    if (check.reason === 'expired') throw new RestError(401, 'PGRST303', 'JWT expired');
    throw new RestError(401, 'PGRST301', check.reason === 'signature' ? 'JWSError JWSInvalidSignature' : 'JWSError (CompactDecodeError Invalid number of parts: Expected 3 parts; got 1)');
  }
  const role = check.claims.role;
  if (typeof role !== 'string' || !API_ROLES.includes(role as ApiRole)) {
    throw new RestError(401, 'PGRST301', `role "${String(role)}" may not be used through the API`);
  }
  return { role: role as ApiRole, claims: check.claims };
}
