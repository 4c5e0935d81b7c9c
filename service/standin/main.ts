// The stand-in of the hosted sync service: a private PostgreSQL 15 cluster with the service's
// schema, behind the REST, auth and realtime interface on 127.0.0.1.
//
//   npm run service -- [--port N] [--publishable-key K] [--data-dir D] [--app-url U] [--auto-confirm]
//                       [--jwt-expiry S] [--sign-in-limit N] [--token-refresh-limit N] [--google-test-provider]
//
// Started by launch.mjs it reports over the IPC channel and stops when told or when its parent
// goes away; started by hand it prints the endpoint and the publishable key and stops on Ctrl-C.
import { chmodSync, mkdtempSync, readFileSync, rmSync, mkdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import type { AddressInfo } from 'node:net';
import { startCluster } from './cluster.ts';
import { openDatabase } from './db.ts';
import { loadSchemaCache } from './rest.ts';
import { AuthService } from './auth.ts';
import { Realtime } from './realtime.ts';
import { createStandInServer } from './server.ts';

const here = dirname(fileURLToPath(import.meta.url));

interface Options {
  port: number;
  publishableKey: string;
  dataDir: string | null;
  autoConfirm: boolean;
  jwtExpirySeconds: number;
  appUrl: string | null;
  googleTestProvider: boolean;
  signInLimit: number;
  tokenRefreshLimit: number;
}

// The hosted service's defaults, per client address, in a window of five minutes.
const LIMIT_WINDOW_MS = 5 * 60 * 1000;
const DEFAULT_SIGN_IN_LIMIT = 30;
const DEFAULT_TOKEN_REFRESH_LIMIT = 150;

function positiveInteger(option: string, text: string): number {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 1) throw new Error(`${option} takes a whole number above 0`);
  return n;
}

function webAddress(option: string, text: string): string {
  let u: URL;
  try {
    u = new URL(text);
  } catch {
    throw new Error(`${option} takes an http or https address`);
  }
  if (u.protocol !== 'http:' && u.protocol !== 'https:') throw new Error(`${option} takes an http or https address`);
  return u.toString();
}

function parseArgs(argv: string[]): Options {
  const o: Options = {
    port: 0, publishableKey: `sb_publishable_${randomBytes(16).toString('base64url')}`,
    dataDir: null, autoConfirm: false, jwtExpirySeconds: 3600, appUrl: null, googleTestProvider: false,
    signInLimit: DEFAULT_SIGN_IN_LIMIT, tokenRefreshLimit: DEFAULT_TOKEN_REFRESH_LIMIT,
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      const v = argv[++i];
      if (v === undefined) throw new Error(`${a} needs a value`);
      return v;
    };
    if (a === '--port') o.port = Number(value());
    else if (a === '--publishable-key') o.publishableKey = value();
    else if (a === '--data-dir') o.dataDir = resolve(value());
    else if (a === '--auto-confirm') o.autoConfirm = true;
    else if (a === '--jwt-expiry') o.jwtExpirySeconds = Number(value());
    else if (a === '--app-url') o.appUrl = webAddress(a, value());
    else if (a === '--google-test-provider') o.googleTestProvider = true;
    else if (a === '--sign-in-limit') o.signInLimit = positiveInteger(a, value());
    else if (a === '--token-refresh-limit') o.tokenRefreshLimit = positiveInteger(a, value());
    else throw new Error(`unknown option ${a}`);
  }
  if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535) throw new Error('--port takes 0 to 65535');
  if (!Number.isInteger(o.jwtExpirySeconds) || o.jwtExpirySeconds < 1) throw new Error('--jwt-expiry takes whole seconds');
  if (o.publishableKey.length < 8) throw new Error('--publishable-key is too short');
  return o;
}

async function main(): Promise<void> {
  const o = parseArgs(process.argv.slice(2));
  const ownDir = o.dataDir === null;
  const root = o.dataDir ?? mkdtempSync(join(tmpdir(), 'wisplet-standin-'));
  mkdirSync(root, { recursive: true });
  // As root the cluster runs as the postgres account (see cluster.ts), which must be able to pass
  // through (not list) the directory that holds it.
  if (process.getuid?.() === 0) chmodSync(root, statSync(root).mode | 0o001);
  let cluster;
  try {
    // A temporary cluster is thrown away with the process, so it may skip the flushes to disk
    // that a kept one needs to survive a crash.
    cluster = await startCluster(join(root, 'pgdata'), ownDir ? 'disposable' : 'durable');
  } catch (err) {
    if (ownDir) rmSync(root, { recursive: true, force: true });
    throw err;
  }

  let stopping: Promise<void> | null = null;
  const cleanups: (() => Promise<void> | void)[] = [];
  const stop = () => {
    stopping ??= (async () => {
      for (const c of cleanups.reverse()) await Promise.resolve(c()).catch((e) => console.error('stand-in stop:', e));
      await cluster.stop();
      if (ownDir) rmSync(root, { recursive: true, force: true });
    })();
    return stopping;
  };
  // Once the process that started it has gone, the output this process inherited may be a pipe
  // that nobody reads: a message that fails to go out must not end it before it has cleaned up.
  for (const stream of [process.stdout, process.stderr]) stream.on('error', () => {});
  process.on('SIGINT', () => void stop().then(() => process.exit(0)));
  process.on('SIGTERM', () => void stop().then(() => process.exit(0)));
  process.on('disconnect', () => void stop().then(() => process.exit(0)));
  process.on('message', (m: any) => {
    if (m?.type === 'stop') void stop().then(() => process.exit(0));
  });

  try {
    const db = openDatabase(cluster);
    cleanups.push(() => db.close());
    for (const file of [join(here, 'bootstrap.sql'), join(here, '..', 'schema.sql'), join(here, 'realtime.sql')]) {
      await db.admin.query(readFileSync(file, 'utf8'));
    }
    const cache = await loadSchemaCache(db);
    const published = new Set((await db.admin.query<{ t: string }>(
      `select schemaname || '.' || tablename as t from pg_publication_tables where pubname = 'supabase_realtime'`)).rows.map((r) => r.t));

    // A fresh signing secret and service key every start; neither is ever printed.
    const keys = { publishableKey: o.publishableKey, serviceKey: `sb_secret_${randomBytes(24).toString('base64url')}`, jwtSecret: randomBytes(32) };
    let url = '';
    const auth = new AuthService(db, keys, () => url, {
      autoConfirm: o.autoConfirm, jwtExpirySeconds: o.jwtExpirySeconds, appUrl: o.appUrl, googleTestProvider: o.googleTestProvider,
      limits: {
        signIn: { perWindow: o.signInLimit, windowMs: LIMIT_WINDOW_MS },
        tokenRefresh: { perWindow: o.tokenRefreshLimit, windowMs: LIMIT_WINDOW_MS },
      },
    });
    cleanups.push(() => auth.stop());
    const realtime = new Realtime(db, cache, keys, published);
    await realtime.start({ host: cluster.socketDir, port: cluster.port, user: cluster.superuser, database: 'postgres' });

    const server = createStandInServer({ db, cache, keys, auth, realtime });
    await new Promise<void>((ok, bad) => {
      server.once('error', bad);
      server.listen(o.port, '127.0.0.1', () => ok());
    });
    cleanups.push(() => new Promise<void>((ok) => { server.close(() => ok()); server.closeAllConnections(); }));
    // Cleanups run last first: the realtime sockets, which the HTTP server no longer counts as
    // its connections but still waits for, go before the server is closed.
    cleanups.push(() => realtime.stop());
    url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

    if (process.send) {
      process.send({ type: 'ready', url, publishableKey: keys.publishableKey, serviceKey: keys.serviceKey, dataDir: root });
    } else {
      console.log(`Wisplet sync stand-in running.\n  Endpoint:        ${url}\n  Publishable key: ${keys.publishableKey}\nPress Ctrl-C to stop.`);
      // By hand there is no test to read the mailbox, so confirmation links are shown here.
      auth.onMail = (m) => console.log(`Confirmation mail to ${m.to}: ${m.link}`);
    }
  } catch (err) {
    await stop();
    throw err;
  }
}

main().catch((err) => {
  console.error(err instanceof Error ? err.message : err);
  process.exit(1);
});
