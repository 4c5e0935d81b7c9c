// Starts the sync service stand-in for a test and hands back how to reach and steer it.
//
//   import { startStandIn } from '../../service/standin/launch.mjs';
//   const svc = await startStandIn({ port: 0, publishableKey: 'wisplet-test-publishable-key' });
//
// Options (all optional):
//   port            TCP port on 127.0.0.1; 0 (default) picks a free one
//   publishableKey  the publishable key clients must send; default random
//   dataDir         keep the database there (created when missing; it then runs with
//                   PostgreSQL's durable settings); default a temporary directory removed at stop
//   appUrl          address of the app: its origin is a permitted redirect address besides the
//                   loopback ones, and it is where links lead when the given one is not permitted
//   autoConfirm     sign-up signs the user in at once instead of mailing a confirmation link
//   jwtExpirySeconds lifetime of access tokens (default 3600)
//   googleTestProvider  Google sign-in goes through the stand-in provider page described below;
//                   without it Google sign-in answers that it is not configured
//   signInLimit     password sign-ins and sign-ups per 5 minutes, per client address and per
//                   e-mail address (default 30, as the hosted service); answered 429 beyond it
//   tokenRefreshLimit  token refreshes per 5 minutes per client address (default 150)
//
// Resolves, once the service answers, to:
//   url              endpoint, e.g. "http://127.0.0.1:41234" (the client's supabaseUrl)
//   publishableKey   the key above
//   serviceKey       secret key for the test hooks below (and service-role API access)
//   dataDir          where the cluster lives
//   pid              process id of the service (its cluster runs under it)
//   stop()           ends the service and its PostgreSQL cluster; resolves when both are gone.
//                    The service also stops by itself when the process that started it ends.
//   mailbox()        every mail sent so far: [{to, subject, link, kind: "signup", sentAt}];
//                    open `link` (GET, follow the redirect) to confirm the address
//   makeAdmin(email) lists that existing user in public.admins (admin_stats then answers them)
//   setGoogleIdentity(identity)  (with googleTestProvider) what the Google page does next:
//                    {email, name?, sub?} signs that identity in (default
//                    {email: "google.user@example.test", name: "Google User"});
//                    {error, error_description?} sends the browser back with that error
//
// The Google flow (with googleTestProvider): /auth/v1/authorize?provider=google&redirect_to=…
// redirects to the stand-in's provider page, which redirects straight on to /auth/v1/callback and
// from there to redirect_to with ?code=… (PKCE) or ?error=…&error_description=…. Only loopback
// redirect addresses (and those on appUrl's origin) are honoured. A test browser that follows
// redirects therefore reaches redirect_to in three hops.
//
// CLI: `npm run service -- [--port N] [--publishable-key K] [--data-dir D] [--app-url U]
// [--auto-confirm]` (and the other options as flags: --jwt-expiry, --google-test-provider,
// --sign-in-limit, --token-refresh-limit) prints the endpoint and the publishable key.
import { fork } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
const tsxLoader = createRequire(import.meta.url).resolve('tsx');

/**
 * Limits for tests and benchmarks that sign in, sign up and refresh far more often than one
 * client of the hosted service may, all from this machine's one address.
 */
export const ROOMY_LIMITS = { signInLimit: 100_000, tokenRefreshLimit: 100_000 };

export async function startStandIn(options = {}) {
  const args = [];
  if (options.port !== undefined) args.push('--port', String(options.port));
  if (options.publishableKey !== undefined) args.push('--publishable-key', options.publishableKey);
  if (options.dataDir !== undefined) args.push('--data-dir', options.dataDir);
  if (options.autoConfirm) args.push('--auto-confirm');
  if (options.jwtExpirySeconds !== undefined) args.push('--jwt-expiry', String(options.jwtExpirySeconds));
  if (options.appUrl !== undefined) args.push('--app-url', options.appUrl);
  if (options.googleTestProvider) args.push('--google-test-provider');
  if (options.signInLimit !== undefined) args.push('--sign-in-limit', String(options.signInLimit));
  if (options.tokenRefreshLimit !== undefined) args.push('--token-refresh-limit', String(options.tokenRefreshLimit));

  const child = fork(join(here, 'main.ts'), args, {
    execArgv: ['--import', tsxLoader],
    stdio: ['ignore', 'inherit', 'pipe', 'ipc'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    process.stderr.write(chunk);
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));

  const ready = await new Promise((resolve, reject) => {
    child.once('message', (m) => (m?.type === 'ready' ? resolve(m) : reject(new Error(`unexpected message ${JSON.stringify(m)}`))));
    child.once('exit', (code) => reject(new Error(`stand-in exited with ${code} before it was ready:\n${stderr}`)));
  });
  // Let a test process end even if it forgets to stop the service; the service follows it.
  child.unref();
  child.channel?.unref();

  const { url, publishableKey, serviceKey, dataDir } = ready;
  async function hook(method, path, body) {
    const res = await fetch(`${url}${path}`, {
      method,
      headers: { apikey: serviceKey, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
    return res.status === 204 ? null : res.json();
  }

  return {
    url,
    publishableKey,
    serviceKey,
    dataDir,
    pid: child.pid,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.ref(); // keep this process alive until the service is gone
        if (child.connected) child.send({ type: 'stop' });
        else child.kill('SIGTERM');
      }
      await exited;
    },
    mailbox: () => hook('GET', '/standin/mailbox'),
    makeAdmin: (email) => hook('POST', '/standin/admins', { email }),
    setGoogleIdentity: (identity) => hook('POST', '/standin/google-identity', identity),
  };
}
