// The auth interface: password sign-in and sign-up with a confirmation link, token refresh, the
// current user, sign-out, and Google sign-in by the authorization-code flow with PKCE through
// the stand-in's own provider page. Errors use the 2024-01-01 shape {code, message}.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { createHash, randomBytes, randomUUID, timingSafeEqual } from 'node:crypto';
import type pg from 'pg';
import type { Database } from './db.ts';
import { bearer, readJson, redirect, sendEmpty, sendJson, type Keys } from './http.ts';
import { signJwt, verifyJwt } from './jwt.ts';
import { checkPassword, hashPassword, MAX_PASSWORD_BYTES } from './passwords.ts';
import { RateLimiter, type RateLimit } from './rate-limit.ts';
import { RestError } from './rest-query.ts';

export const API_VERSION = '2024-01-01';
const FLOW_STATE_TTL_MS = 5 * 60 * 1000;
const CONFIRMATION_TTL_MS = 24 * 60 * 60 * 1000;
// A refresh token used again this soon after its rotation (two tabs refreshing at once) still works.
const REFRESH_REUSE_INTERVAL_MS = 10 * 1000;
const MIN_PASSWORD = 6;
// Auth requests carry a few short fields; nothing near this size is ever legitimate.
export const AUTH_BODY_LIMIT = 1024 * 1024;
// Started flows that nobody finishes are forgotten after FLOW_STATE_TTL_MS, and never more than
// this many are kept: the oldest goes first.
const MAX_PENDING_FLOWS = 10_000;
// Only the newest mails are kept for the mailbox hook and the console.
const MAILBOX_SIZE = 1000;
const SWEEP_INTERVAL_MS = 60 * 1000;

export interface Mail {
  to: string;
  subject: string;
  link: string;
  kind: 'signup';
  sentAt: string;
}

export type GoogleIdentity =
  | { email: string; name?: string; sub?: string }
  | { error: string; error_description?: string };

export interface AuthLimits {
  /** Password sign-ins and sign-ups, per client and per address. */
  signIn: RateLimit;
  /** Token refreshes, per client. */
  tokenRefresh: RateLimit;
}

export interface AuthOptions {
  autoConfirm: boolean;
  jwtExpirySeconds: number;
  /** Google sign-in goes through the built-in test provider page; without it Google is off. */
  googleTestProvider: boolean;
  /** Where the app is served: its origin may be redirected to, and it is the default target. */
  appUrl: string | null;
  limits: AuthLimits;
}

export class AuthError extends Error {
  constructor(readonly status: number, readonly code: string, message: string, readonly extra: Record<string, unknown> = {}) {
    super(message);
  }
}

interface PendingAuthorize {
  redirectTo: string;
  codeChallenge: string | null;
  codeChallengeMethod: string | null;
}

interface UserRow {
  id: string;
  email: string | null;
  encrypted_password: string | null;
  email_confirmed_at: Date | null;
  confirmation_sent_at: Date | null;
  last_sign_in_at: Date | null;
  raw_app_meta_data: Record<string, unknown>;
  raw_user_meta_data: Record<string, unknown>;
  created_at: Date;
  updated_at: Date;
}

function token(bytes = 24): string {
  return randomBytes(bytes).toString('base64url');
}

export function pkceMatches(verifier: string, challenge: string, method: string): boolean {
  const derived = method.toLowerCase() === 's256' ? createHash('sha256').update(verifier).digest('base64url') : verifier;
  const a = Buffer.from(derived);
  const b = Buffer.from(challenge);
  return a.length === b.length && timingSafeEqual(a, b);
}

const EMAIL_RE = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function iso(d: Date | null): string | null {
  return d ? d.toISOString() : null;
}

const LOOPBACK_HOSTS = ['127.0.0.1', 'localhost', '[::1]'];

/** Maps that forget entries older than `ttlMs` and hold at most `max` of them. */
class ExpiringMap<V> {
  private entries = new Map<string, { value: V; expires: number }>();
  constructor(private ttlMs: number, private max: number) {}

  set(key: string, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, { value, expires: Date.now() + this.ttlMs });
    // Insertion order is age order: the first entries are the oldest.
    for (const oldest of this.entries.keys()) {
      if (this.entries.size <= this.max) break;
      this.entries.delete(oldest);
    }
  }

  /** The value, removed from the map: every entry is used at most once. */
  take(key: string): V | undefined {
    const e = this.entries.get(key);
    this.entries.delete(key);
    return e && e.expires > Date.now() ? e.value : undefined;
  }

  sweep(): void {
    const now = Date.now();
    for (const [key, e] of this.entries) if (e.expires <= now) this.entries.delete(key);
  }
}

function clientAddress(req: IncomingMessage): string {
  return req.socket.remoteAddress ?? 'unknown';
}

function tooManyRequests(): AuthError {
  return new AuthError(429, 'over_request_rate_limit', 'Request rate limit reached');
}

export class AuthService {
  readonly mailbox: Mail[] = [];
  /** Called with every mail as it is sent. */
  onMail: (mail: Mail) => void = () => {};
  googleIdentity: GoogleIdentity = { email: 'google.user@example.test', name: 'Google User' };
  private pending = new ExpiringMap<PendingAuthorize>(FLOW_STATE_TTL_MS, MAX_PENDING_FLOWS);
  private providerCodes = new ExpiringMap<{ state: string; identity: GoogleIdentity }>(FLOW_STATE_TTL_MS, MAX_PENDING_FLOWS);
  private signInLimiter: RateLimiter;
  private refreshLimiter: RateLimiter;
  private sweeper: NodeJS.Timeout;

  constructor(
    private db: Database,
    private keys: Keys,
    private publicUrl: () => string,
    private options: AuthOptions,
  ) {
    this.signInLimiter = new RateLimiter(options.limits.signIn);
    this.refreshLimiter = new RateLimiter(options.limits.tokenRefresh);
    this.sweeper = setInterval(() => void this.sweep(), SWEEP_INTERVAL_MS);
    this.sweeper.unref();
  }

  stop(): void {
    clearInterval(this.sweeper);
  }

  get googleEnabled(): boolean {
    return this.options.googleTestProvider;
  }

  // ---- helpers ----

  /**
   * Loopback addresses and those on the app's origin may be redirected to; anything else falls
   * back to the app (or, with no app address given, the service's own page).
   */
  safeRedirect(target: string | null): string {
    const app = this.options.appUrl;
    if (target) {
      try {
        const u = new URL(target);
        const web = u.protocol === 'http:' || u.protocol === 'https:';
        if (web && (LOOPBACK_HOSTS.includes(u.hostname) || (app !== null && u.origin === new URL(app).origin))) {
          return u.toString();
        }
      } catch { /* not an address */ }
    }
    return app ?? `${this.publicUrl()}/`;
  }

  /** Forgets flows, codes and links that can no longer be used, and full rate-limit buckets. */
  private async sweep(): Promise<void> {
    this.pending.sweep();
    this.providerCodes.sweep();
    this.signInLimiter.prune();
    this.refreshLimiter.prune();
    await this.db.admin.query(`delete from auth.flow_state where created_at < now() - $1 * interval '1 millisecond'`, [FLOW_STATE_TTL_MS])
      .catch((err) => console.error('stand-in sweep:', err.message));
    await this.db.admin.query(`delete from auth.one_time_tokens where created_at < now() - $1 * interval '1 millisecond'`, [CONFIRMATION_TTL_MS])
      .catch((err) => console.error('stand-in sweep:', err.message));
  }

  private send(mail: Mail): void {
    this.mailbox.push(mail);
    if (this.mailbox.length > MAILBOX_SIZE) this.mailbox.splice(0, this.mailbox.length - MAILBOX_SIZE);
    this.onMail(mail);
  }

  private async body(req: IncomingMessage): Promise<Record<string, unknown>> {
    let body: unknown;
    try {
      body = await readJson(req, AUTH_BODY_LIMIT);
    } catch (err) {
      if (err instanceof RestError && err.status === 413) throw new AuthError(413, 'request_too_large', 'Request body is too large');
      throw new AuthError(400, 'bad_json', 'Could not parse request body as JSON');
    }
    return (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  }

  private async userById(client: pg.Pool | pg.PoolClient, id: string): Promise<UserRow | null> {
    const r = await client.query<UserRow>('select * from auth.users where id = $1', [id]);
    return r.rows[0] ?? null;
  }

  private async userJson(user: UserRow): Promise<Record<string, unknown>> {
    const ids = await this.db.admin.query<{ id: string; provider: string; provider_id: string; identity_data: Record<string, unknown>; created_at: Date; last_sign_in_at: Date | null }>(
      'select * from auth.identities where user_id = $1 order by created_at', [user.id]);
    return {
      id: user.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: user.email ?? '',
      email_confirmed_at: iso(user.email_confirmed_at),
      confirmed_at: iso(user.email_confirmed_at),
      confirmation_sent_at: iso(user.confirmation_sent_at),
      last_sign_in_at: iso(user.last_sign_in_at),
      phone: '',
      app_metadata: user.raw_app_meta_data,
      user_metadata: user.raw_user_meta_data,
      identities: ids.rows.map((i) => ({
        identity_id: i.id, id: i.provider_id, user_id: user.id, identity_data: i.identity_data,
        provider: i.provider, created_at: iso(i.created_at), updated_at: iso(i.created_at),
        last_sign_in_at: iso(i.last_sign_in_at), email: i.identity_data.email ?? null,
      })),
      created_at: iso(user.created_at),
      updated_at: iso(user.updated_at),
      is_anonymous: false,
    };
  }

  private accessToken(user: UserRow, sessionId: string, method: string): { jwt: string; exp: number; expiresIn: number } {
    const now = Math.floor(Date.now() / 1000);
    const expiresIn = this.options.jwtExpirySeconds;
    const exp = now + expiresIn;
    const jwt = signJwt({
      iss: `${this.publicUrl()}/auth/v1`, aud: 'authenticated', sub: user.id, exp, iat: now,
      email: user.email ?? '', phone: '', role: 'authenticated', aal: 'aal1',
      amr: [{ method, timestamp: now }], session_id: sessionId, is_anonymous: false,
      app_metadata: user.raw_app_meta_data, user_metadata: user.raw_user_meta_data,
    }, this.keys.jwtSecret);
    return { jwt, exp, expiresIn };
  }

  private async sessionJson(user: UserRow, sessionId: string, refreshToken: string, method: string) {
    const { jwt, exp, expiresIn } = this.accessToken(user, sessionId, method);
    return {
      access_token: jwt, token_type: 'bearer', expires_in: expiresIn, expires_at: exp,
      refresh_token: refreshToken, user: await this.userJson(user),
    };
  }

  private async newSession(userId: string, method: string) {
    await this.db.admin.query('update auth.users set last_sign_in_at = now() where id = $1', [userId]);
    const s = await this.db.admin.query<{ id: string }>('insert into auth.sessions (user_id) values ($1) returning id', [userId]);
    const refresh = token();
    await this.db.admin.query('insert into auth.refresh_tokens (token, session_id, user_id) values ($1, $2, $3)', [refresh, s.rows[0].id, userId]);
    const user = (await this.userById(this.db.admin, userId))!;
    return this.sessionJson(user, s.rows[0].id, refresh, method);
  }

  private async newFlowCode(userId: string, challenge: string, method: string, provider: string): Promise<string> {
    const code = randomUUID();
    await this.db.admin.query(
      'insert into auth.flow_state (auth_code, user_id, code_challenge, code_challenge_method, provider) values ($1, $2, $3, $4, $5)',
      [code, userId, challenge, method, provider]);
    return code;
  }

  /** The access token's claims, after checking that its session still exists. */
  private async sessionClaims(req: IncomingMessage) {
    const jwt = bearer(req);
    if (!jwt) throw new AuthError(401, 'no_authorization', 'This endpoint requires a valid Bearer token');
    const check = verifyJwt(jwt, this.keys.jwtSecret);
    if (!check.ok) {
      throw new AuthError(403, 'bad_jwt', check.reason === 'expired' ? 'invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired' : 'invalid JWT: unable to parse or verify signature, signature is invalid');
    }
    const sessionId = check.claims.session_id;
    const s = typeof sessionId === 'string'
      ? await this.db.admin.query('select 1 from auth.sessions where id = $1', [sessionId]) : { rowCount: 0 };
    if (!s.rowCount) throw new AuthError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    return { sub: String(check.claims.sub), sessionId: String(sessionId) };
  }

  // ---- endpoints ----

  async handle(req: IncomingMessage, res: ServerResponse, url: URL, path: string): Promise<void> {
    const headers = { 'X-Supabase-Api-Version': API_VERSION };
    try {
      const m = req.method;
      if (path === '/token' && m === 'POST') return sendJson(res, 200, await this.token(req, url), headers);
      if (path === '/signup' && m === 'POST') return sendJson(res, 200, await this.signUp(req, url), headers);
      if (path === '/verify' && m === 'GET') return redirect(res, await this.verifyLink(url));
      if (path === '/user' && m === 'GET') {
        const { sub } = await this.sessionClaims(req);
        const user = await this.userById(this.db.admin, sub);
        if (!user) throw new AuthError(403, 'user_not_found', 'User from sub claim in JWT does not exist');
        return sendJson(res, 200, await this.userJson(user), headers);
      }
      if (path === '/logout' && m === 'POST') {
        await this.logout(req, url);
        return sendEmpty(res, 204, headers);
      }
      if (path === '/authorize' && m === 'GET') return redirect(res, this.authorize(url));
      if (path === '/callback' && m === 'GET') return redirect(res, await this.callback(url));
      if (path === '/settings' && m === 'GET') {
        return sendJson(res, 200, { external: { email: true, google: this.googleEnabled }, mailer_autoconfirm: this.options.autoConfirm }, headers);
      }
      throw new AuthError(404, 'not_found', `${m} ${path} is not part of this service`);
    } catch (err) {
      if (err instanceof AuthError) {
        return sendJson(res, err.status, { code: err.code, message: err.message, ...err.extra }, headers);
      }
      throw err;
    }
  }

  private async token(req: IncomingMessage, url: URL) {
    const grant = url.searchParams.get('grant_type');
    const b = await this.body(req);
    if (grant === 'password') return this.passwordGrant(b, clientAddress(req));
    if (grant === 'refresh_token') {
      if (!this.refreshLimiter.take([`client:${clientAddress(req)}`])) throw tooManyRequests();
      return this.refreshGrant(b);
    }
    if (grant === 'pkce') return this.pkceGrant(b);
    throw new AuthError(400, 'validation_failed', 'unsupported_grant_type');
  }

  private async passwordGrant(b: Record<string, unknown>, client: string) {
    if (typeof b.email !== 'string' || typeof b.password !== 'string') {
      throw new AuthError(400, 'validation_failed', 'missing email or phone');
    }
    if (!this.signInLimiter.take([`client:${client}`, `address:${b.email.trim().toLowerCase()}`])) throw tooManyRequests();
    const r = await this.db.admin.query<UserRow>('select * from auth.users where lower(email) = lower($1)', [b.email]);
    const user = r.rows[0];
    // An unknown address is checked against a stand-in hash, so the answer takes as long.
    const check = await checkPassword(b.password, user?.encrypted_password ?? null);
    if (!user || !check.matches) throw new AuthError(400, 'invalid_credentials', 'Invalid login credentials');
    if (check.outdated) {
      await this.db.admin.query('update auth.users set encrypted_password = $2 where id = $1', [user.id, await hashPassword(b.password)]);
    }
    if (!user.email_confirmed_at) throw new AuthError(400, 'email_not_confirmed', 'Email not confirmed');
    return this.newSession(user.id, 'password');
  }

  private async refreshGrant(b: Record<string, unknown>) {
    if (typeof b.refresh_token !== 'string' || b.refresh_token === '') {
      throw new AuthError(400, 'validation_failed', 'Refresh Token is missing');
    }
    const client = await this.db.admin.connect();
    try {
      await client.query('begin');
      const r = await client.query<{ session_id: string; user_id: string; revoked_at: Date | null }>(
        'select session_id, user_id, revoked_at from auth.refresh_tokens where token = $1 for update', [b.refresh_token]);
      const row = r.rows[0];
      if (!row) throw new AuthError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
      if (row.revoked_at && Date.now() - row.revoked_at.getTime() > REFRESH_REUSE_INTERVAL_MS) {
        // A stolen token is being replayed: end the whole session.
        await client.query('delete from auth.sessions where id = $1', [row.session_id]);
        await client.query('commit');
        throw new AuthError(400, 'refresh_token_already_used', 'Invalid Refresh Token: Already Used');
      }
      await client.query('update auth.refresh_tokens set revoked_at = coalesce(revoked_at, now()) where token = $1', [b.refresh_token]);
      const next = token();
      await client.query('insert into auth.refresh_tokens (token, session_id, user_id) values ($1, $2, $3)', [next, row.session_id, row.user_id]);
      await client.query('commit');
      const user = (await this.userById(this.db.admin, row.user_id))!;
      return this.sessionJson(user, row.session_id, next, 'token_refresh');
    } catch (err) {
      await client.query('rollback').catch(() => {});
      throw err;
    } finally {
      client.release();
    }
  }

  private async pkceGrant(b: Record<string, unknown>) {
    if (typeof b.auth_code !== 'string' || typeof b.code_verifier !== 'string') {
      throw new AuthError(400, 'validation_failed', 'invalid request: both auth code and code verifier should be non-empty');
    }
    // A code works once, whatever the outcome.
    const r = await this.db.admin.query<{ user_id: string; code_challenge: string; code_challenge_method: string; provider: string; created_at: Date }>(
      'delete from auth.flow_state where auth_code = $1 returning *', [b.auth_code]);
    const flow = r.rows[0];
    if (!flow || Date.now() - flow.created_at.getTime() > FLOW_STATE_TTL_MS) {
      throw new AuthError(404, 'flow_state_not_found', 'invalid flow state, no valid flow state found');
    }
    if (!pkceMatches(b.code_verifier, flow.code_challenge, flow.code_challenge_method)) {
      throw new AuthError(400, 'bad_code_verifier', 'code challenge does not match previously saved code verifier');
    }
    return this.newSession(flow.user_id, flow.provider === 'email' ? 'otp' : 'oauth');
  }

  private async signUp(req: IncomingMessage, url: URL) {
    const b = await this.body(req);
    const email = typeof b.email === 'string' ? b.email.trim().toLowerCase() : '';
    const password = typeof b.password === 'string' ? b.password : '';
    if (!EMAIL_RE.test(email)) throw new AuthError(400, 'validation_failed', 'Unable to validate email address: invalid format');
    if (password.length < MIN_PASSWORD) {
      throw new AuthError(422, 'weak_password', `Password should be at least ${MIN_PASSWORD} characters.`, { weak_password: { reasons: ['length'] } });
    }
    if (Buffer.byteLength(password) > MAX_PASSWORD_BYTES) {
      throw new AuthError(422, 'validation_failed', `Password cannot be longer than ${MAX_PASSWORD_BYTES} characters`);
    }
    if (!this.signInLimiter.take([`client:${clientAddress(req)}`, `address:${email}`])) throw tooManyRequests();
    const meta = b.data && typeof b.data === 'object' && !Array.isArray(b.data) ? b.data : {};
    const challenge = typeof b.code_challenge === 'string' && b.code_challenge ? b.code_challenge : null;
    const method = typeof b.code_challenge_method === 'string' && b.code_challenge_method ? b.code_challenge_method : null;
    const redirectTo = this.safeRedirect(url.searchParams.get('redirect_to'));

    const existing = await this.db.admin.query<UserRow>('select * from auth.users where lower(email) = $1', [email]);
    let user = existing.rows[0];
    if (user?.email_confirmed_at) throw new AuthError(422, 'user_already_exists', 'User already registered');
    // A sign-up for an address that is waiting for confirmation only mails the link again: its
    // password stays the one of the first sign-up, whoever asks, so nobody can take the account
    // over by signing up for it before its owner confirms.
    if (!user) {
      const hash = await hashPassword(password);
      const r = await this.db.admin.query<UserRow>(
        `insert into auth.users (email, encrypted_password, raw_app_meta_data, raw_user_meta_data, email_confirmed_at)
         values ($1, $2, '{"provider":"email","providers":["email"]}', $3, case when $4 then now() end) returning *`,
        [email, hash, JSON.stringify(meta), this.options.autoConfirm]);
      user = r.rows[0];
      await this.db.admin.query(
        `insert into auth.identities (user_id, provider, provider_id, identity_data) values ($1, 'email', $2, $3)`,
        [user.id, user.id, JSON.stringify({ sub: user.id, email, email_verified: false })]);
    }
    // Only a new account is signed in at once; one that exists is still its first owner's.
    if (this.options.autoConfirm && !existing.rows[0]) return this.newSession(user.id, 'password');

    // Earlier links stay good until one of them is opened.
    const t = token();
    await this.db.admin.query(
      'insert into auth.one_time_tokens (token, user_id, kind, redirect_to, code_challenge, code_challenge_method) values ($1, $2, $3, $4, $5, $6)',
      [t, user.id, 'signup', redirectTo, challenge, method]);
    await this.db.admin.query('update auth.users set confirmation_sent_at = now() where id = $1', [user.id]);
    const link = `${this.publicUrl()}/auth/v1/verify?token=${encodeURIComponent(t)}&type=signup&redirect_to=${encodeURIComponent(redirectTo)}`;
    this.send({ to: email, subject: 'Confirm Your Signup', link, kind: 'signup', sentAt: new Date().toISOString() });
    return this.userJson((await this.userById(this.db.admin, user.id))!);
  }

  /** Opens a confirmation link; answers the address to redirect to. */
  private async verifyLink(url: URL): Promise<string> {
    const t = url.searchParams.get('token') ?? '';
    const r = await this.db.admin.query<{ user_id: string; redirect_to: string | null; code_challenge: string | null; code_challenge_method: string | null; created_at: Date }>(
      `delete from auth.one_time_tokens where token = $1 and kind = 'signup' returning *`, [t]);
    const row = r.rows[0];
    const target = new URL(row?.redirect_to ?? this.safeRedirect(url.searchParams.get('redirect_to')));
    if (!row || Date.now() - row.created_at.getTime() > CONFIRMATION_TTL_MS) {
      target.searchParams.set('error', 'access_denied');
      target.searchParams.set('error_code', 'otp_expired');
      target.searchParams.set('error_description', 'Email link is invalid or has expired');
      return target.toString();
    }
    await this.db.admin.query('update auth.users set email_confirmed_at = now(), updated_at = now() where id = $1', [row.user_id]);
    await this.db.admin.query(`delete from auth.one_time_tokens where user_id = $1 and kind = 'signup'`, [row.user_id]);
    if (row.code_challenge && row.code_challenge_method) {
      target.searchParams.set('code', await this.newFlowCode(row.user_id, row.code_challenge, row.code_challenge_method, 'email'));
      return target.toString();
    }
    const s = await this.newSession(row.user_id, 'otp');
    target.hash = new URLSearchParams({
      access_token: s.access_token, expires_at: String(s.expires_at), expires_in: String(s.expires_in),
      refresh_token: s.refresh_token, token_type: 'bearer', type: 'signup',
    }).toString();
    return target.toString();
  }

  private async logout(req: IncomingMessage, url: URL): Promise<void> {
    let claims;
    try {
      claims = await this.sessionClaims(req);
    } catch (err) {
      // Already signed out: nothing left to end.
      if (err instanceof AuthError && err.code === 'session_not_found') return;
      throw err;
    }
    const scope = url.searchParams.get('scope') ?? 'global';
    if (scope === 'local') await this.db.admin.query('delete from auth.sessions where id = $1', [claims.sessionId]);
    else if (scope === 'others') await this.db.admin.query('delete from auth.sessions where user_id = $1 and id <> $2', [claims.sub, claims.sessionId]);
    else await this.db.admin.query('delete from auth.sessions where user_id = $1', [claims.sub]);
  }

  private authorize(url: URL): string {
    const provider = url.searchParams.get('provider');
    if (provider !== 'google') {
      throw new AuthError(400, 'validation_failed', 'Unsupported provider: provider is not enabled');
    }
    if (!this.googleEnabled) {
      throw new AuthError(400, 'provider_disabled', 'Google sign-in is not configured on this service');
    }
    const state = token();
    this.pending.set(state, {
      redirectTo: this.safeRedirect(url.searchParams.get('redirect_to')),
      codeChallenge: url.searchParams.get('code_challenge'),
      codeChallengeMethod: url.searchParams.get('code_challenge_method'),
    });
    return `${this.publicUrl()}/standin/google/authorize?state=${encodeURIComponent(state)}`;
  }

  /** The stand-in Google: signs in the configured test identity (or refuses) at once. */
  providerPage(url: URL): string {
    const state = url.searchParams.get('state') ?? '';
    const back = new URL(`${this.publicUrl()}/auth/v1/callback`);
    back.searchParams.set('state', state);
    const identity = this.googleIdentity;
    if ('error' in identity) {
      back.searchParams.set('error', identity.error);
      if (identity.error_description) back.searchParams.set('error_description', identity.error_description);
    } else {
      const code = token();
      this.providerCodes.set(code, { state, identity });
      back.searchParams.set('code', code);
    }
    return back.toString();
  }

  private async callback(url: URL): Promise<string> {
    const state = url.searchParams.get('state') ?? '';
    const pending = this.pending.take(state);
    if (!pending) {
      throw new AuthError(400, 'bad_oauth_state', 'OAuth state parameter is invalid or has expired');
    }
    const target = new URL(pending.redirectTo);
    const providerError = url.searchParams.get('error');
    if (providerError) {
      target.searchParams.set('error', providerError);
      target.searchParams.set('error_code', 'provider_error');
      target.searchParams.set('error_description', url.searchParams.get('error_description') ?? providerError);
      return target.toString();
    }
    const grant = this.providerCodes.take(url.searchParams.get('code') ?? '');
    if (!grant || grant.state !== state || 'error' in grant.identity) {
      target.searchParams.set('error', 'server_error');
      target.searchParams.set('error_description', 'Unable to exchange external code');
      return target.toString();
    }
    const userId = await this.googleUser(grant.identity);
    if (pending.codeChallenge && pending.codeChallengeMethod) {
      target.searchParams.set('code', await this.newFlowCode(userId, pending.codeChallenge, pending.codeChallengeMethod, 'google'));
      return target.toString();
    }
    const s = await this.newSession(userId, 'oauth');
    target.hash = new URLSearchParams({
      access_token: s.access_token, expires_at: String(s.expires_at), expires_in: String(s.expires_in),
      refresh_token: s.refresh_token, token_type: 'bearer', provider_token: '',
    }).toString();
    return target.toString();
  }

  // The account of a Google identity: found by its Google id, else linked to the account with
  // that (verified) address, else created.
  private async googleUser(identity: { email: string; name?: string; sub?: string }): Promise<string> {
    const email = identity.email.toLowerCase();
    const sub = identity.sub ?? createHash('sha256').update(email).digest('hex').slice(0, 21);
    const data = { sub, email, email_verified: true, name: identity.name ?? null, full_name: identity.name ?? null, iss: 'https://accounts.google.com' };
    const found = await this.db.admin.query<{ user_id: string }>(
      `update auth.identities set last_sign_in_at = now(), identity_data = $3 where provider = $1 and provider_id = $2 returning user_id`,
      ['google', sub, JSON.stringify(data)]);
    if (found.rows[0]) return found.rows[0].user_id;
    const byEmail = await this.db.admin.query<{ id: string }>('select id from auth.users where lower(email) = $1', [email]);
    let userId = byEmail.rows[0]?.id;
    if (userId) {
      // An unconfirmed account with this address may have been signed up by someone else; its
      // password must not survive Google proving who owns the address.
      await this.db.admin.query(
        `update auth.users set
           encrypted_password = case when email_confirmed_at is null then null else encrypted_password end,
           email_confirmed_at = coalesce(email_confirmed_at, now()),
           raw_app_meta_data = jsonb_set(raw_app_meta_data, '{providers}', coalesce(raw_app_meta_data->'providers', '[]') || '["google"]')
         where id = $1`, [userId]);
    } else {
      const r = await this.db.admin.query<{ id: string }>(
        `insert into auth.users (email, email_confirmed_at, raw_app_meta_data, raw_user_meta_data)
         values ($1, now(), '{"provider":"google","providers":["google"]}', $2) returning id`,
        [email, JSON.stringify({ name: identity.name ?? null, full_name: identity.name ?? null, email, email_verified: true, sub })]);
      userId = r.rows[0].id;
    }
    await this.db.admin.query(
      `insert into auth.identities (user_id, provider, provider_id, identity_data, last_sign_in_at) values ($1, 'google', $2, $3, now())`,
      [userId, sub, JSON.stringify(data)]);
    return userId;
  }
}
