// A private PostgreSQL 15 cluster: created with initdb in a data directory of its own, reached
// only through a Unix socket inside that directory, and stopped together with this process.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, chownSync, statSync } from 'node:fs';
import { join } from 'node:path';
import pg from 'pg';

const PG_BIN = process.env.WISPLET_PG_BIN ?? '/usr/lib/postgresql/15/bin';
const SOCKET_PORT = 5432; // names the socket file only; nothing listens on TCP

export interface Cluster {
  socketDir: string;
  port: number;
  superuser: string;
  stop(): Promise<void>;
}

interface Owner { uid: number; gid: number }

// PostgreSQL refuses to run as root; root runs it as the system's postgres account.
function clusterOwner(): Owner | null {
  if (process.getuid?.() !== 0) return null;
  const uid = Number(execFileSync('id', ['-u', 'postgres']).toString().trim());
  const gid = Number(execFileSync('id', ['-g', 'postgres']).toString().trim());
  return { uid, gid };
}

function runAs(owner: Owner | null) {
  return owner ? { uid: owner.uid, gid: owner.gid } : {};
}

/**
 * `durable` keeps PostgreSQL's own guarantees: a commit it has acknowledged survives a crash of the
 * server or the machine. `disposable` trades them for speed, for a cluster that is removed anyway.
 */
export type Durability = 'durable' | 'disposable';

function initdb(dataDir: string, owner: Owner | null, durability: Durability): void {
  execFileSync(join(PG_BIN, 'initdb'), [
    '-D', dataDir, '-U', 'postgres', '--auth=trust', '--encoding=UTF8', '--locale=C.UTF-8',
    ...(durability === 'disposable' ? ['--no-sync'] : []),
  ], { ...runAs(owner), stdio: ['ignore', 'ignore', 'pipe'] });
}

/** Starts (creating first when needed) the cluster whose data lives in `dataDir`. */
export async function startCluster(dataDir: string, durability: Durability): Promise<Cluster> {
  const owner = clusterOwner();
  if (!existsSync(dataDir)) mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  if (owner) chownSync(dataDir, owner.uid, owner.gid);
  if (!existsSync(join(dataDir, 'PG_VERSION'))) initdb(dataDir, owner, durability);
  if ((statSync(dataDir).mode & 0o077) !== 0) throw new Error(`${dataDir} must not be open to others`);

  const args = [
    '-D', dataDir, '-k', dataDir, '-p', String(SOCKET_PORT),
    '-c', "listen_addresses=", '-c', 'TimeZone=UTC', '-c', 'max_connections=100',
    ...(durability === 'disposable' ? ['-c', 'fsync=off', '-c', 'synchronous_commit=off', '-c', 'full_page_writes=off'] : []),
  ];
  // The shell in between ends the server (fast shutdown) as soon as its standard input closes,
  // which happens when this process ends in any way, a kill included.
  const guard = 'exec 3<&0; "$0" "$@" </dev/null & pid=$!; { read -r _ <&3; kill -INT "$pid"; } & wait "$pid"';
  const proc = spawn('/bin/sh', ['-c', guard, join(PG_BIN, 'postgres'), ...args], {
    ...runAs(owner), stdio: ['pipe', 'ignore', 'pipe'],
  });
  let log = '';
  proc.stderr!.on('data', (chunk: Buffer) => { log = (log + chunk.toString()).slice(-4000); });
  const exited = new Promise<void>((resolve) => proc.once('exit', () => resolve()));

  await waitUntilAccepting(dataDir, proc, () => log);
  return {
    socketDir: dataDir,
    port: SOCKET_PORT,
    superuser: 'postgres',
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.stdin!.end();
      await exited;
    },
  };
}

async function waitUntilAccepting(dataDir: string, proc: ChildProcess, log: () => string): Promise<void> {
  for (;;) {
    if (proc.exitCode !== null || proc.signalCode !== null) {
      throw new Error(`postgres ended at start-up:\n${log()}`);
    }
    const client = new pg.Client({ host: dataDir, port: SOCKET_PORT, user: 'postgres', database: 'postgres' });
    try {
      await client.connect();
      await client.query('select 1');
      await client.end();
      return;
    } catch {
      await client.end().catch(() => {});
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}
