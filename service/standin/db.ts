// Database access. API requests run through `asCaller`: one transaction under the caller's role
// with the caller's claims, so the schema's row-level security is what guards the rows.
import pg from 'pg';
import type { Cluster } from './cluster.ts';

// Timestamps and big integers reach the API as the database writes them.
pg.types.setTypeParser(pg.types.builtins.INT8, (v) => v);

export type ApiRole = 'anon' | 'authenticated' | 'service_role';
export const API_ROLES: readonly ApiRole[] = ['anon', 'authenticated', 'service_role'];

export interface Caller {
  role: ApiRole;
  claims: Record<string, unknown>;
}

export interface Database {
  /** The owner's pool: auth bookkeeping and set-up only, never for API queries. */
  admin: pg.Pool;
  /** Logged in as `authenticator`, which holds no rights of its own. */
  api: pg.Pool;
  asCaller<T>(caller: Caller, work: (client: pg.PoolClient) => Promise<T>): Promise<T>;
  close(): Promise<void>;
}

export function openDatabase(cluster: Cluster): Database {
  const base = { host: cluster.socketDir, port: cluster.port, database: 'postgres' };
  const admin = new pg.Pool({ ...base, user: cluster.superuser, max: 5 });
  const api = new pg.Pool({ ...base, user: 'authenticator', max: 20 });
  // An idle connection that the server drops (at shutdown) must not end this process.
  for (const pool of [admin, api]) pool.on('error', (err) => console.error('stand-in database:', err.message));
  // A pool's end resolves once it has asked its connections to close, not once they have: the
  // cluster must not be stopped before, or it drops the ones still open.
  const open = new Set<pg.Client>();
  for (const pool of [admin, api]) {
    pool.on('connect', (client) => {
      open.add(client);
      client.once('end', () => open.delete(client));
    });
  }
  return {
    admin,
    api,
    async asCaller(caller, work) {
      if (!API_ROLES.includes(caller.role)) throw new Error(`role ${caller.role} is not an API role`);
      const client = await api.connect();
      try {
        await client.query('begin');
        // The role name comes from the fixed list above, never from the request.
        await client.query(`set local role ${caller.role}`);
        await client.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(caller.claims)]);
        const result = await work(client);
        await client.query('commit');
        return result;
      } catch (err) {
        await client.query('rollback').catch(() => {});
        throw err;
      } finally {
        client.release();
      }
    },
    async close() {
      const closed = [...open].map((client) => new Promise((resolve) => client.once('end', resolve)));
      await Promise.all([admin.end(), api.end()]);
      await Promise.all(closed);
    },
  };
}
