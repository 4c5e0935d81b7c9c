// The realtime websocket: the Phoenix channel protocol as the client library speaks it, carrying
// postgres_changes. Changed rows arrive by LISTEN/NOTIFY (realtime.sql) as primary keys; each
// subscriber's copy of the row is read as that subscriber, so row-level security decides who
// hears of a change. A channel's token is checked again at every delivery: once it has expired or
// its session has ended, the channel is closed with an error until the client sends a new token.
import type { IncomingMessage } from 'node:http';
import type { Duplex } from 'node:stream';
import pg from 'pg';
import { WebSocketServer, type WebSocket } from 'ws';
import type { Caller, Database } from './db.ts';
import { callerFromToken, checkApiKey, GatewayError, type Keys } from './http.ts';
import { quoteIdent, tableRef, SqlBuilder, type TableInfo } from './rest-query.ts';
import type { SchemaCache } from './rest.ts';

type Message = { join_ref: string | null; ref: string | null; topic: string; event: string; payload: any };

interface Binding {
  id: number;
  event: string; // "*", "INSERT", "UPDATE" or "DELETE"
  schema: string;
  table: string;
  filterText: string | undefined;
  filter: { column: string; op: string; value: string } | null;
}

interface Channel {
  topic: string;
  joinRef: string | null;
  caller: Caller;
  bindings: Binding[];
}

interface Connection {
  socket: WebSocket;
  vsn1: boolean; // protocol 1.0.0 sends objects, 2.0.0 arrays
  keyKind: 'publishable' | 'service';
  channels: Map<string, Channel>;
  // Messages are handled one after the other, in the order they came, though some wait for the database.
  inbox: Promise<void>;
}

interface Change {
  schema: string;
  table: string;
  type: 'INSERT' | 'UPDATE' | 'DELETE';
  commit_timestamp: string;
  pk: Record<string, unknown>;
}

const FILTER_OPS = new Set(['eq', 'neq', 'lt', 'lte', 'gt', 'gte', 'in']);

export function parseChangeFilter(table: TableInfo, text: string | undefined): Binding['filter'] {
  if (text === undefined || text === '') return null;
  const m = /^([A-Za-z_][A-Za-z0-9_]*)=([a-z]+)\.(.*)$/s.exec(text);
  if (!m || !FILTER_OPS.has(m[2]) || !table.columns.has(m[1])) {
    throw new Error(`Invalid filter: ${text}`);
  }
  return { column: m[1], op: m[2], value: m[3] };
}

function compare(a: unknown, b: string): number {
  const x = typeof a === 'number' ? a : String(a);
  const y = typeof a === 'number' ? Number(b) : b;
  return x < y ? -1 : x > y ? 1 : 0;
}

export function filterMatches(filter: Binding['filter'], record: Record<string, unknown>): boolean {
  if (!filter) return true;
  const v = record[filter.column];
  if (v === undefined || v === null) return false;
  switch (filter.op) {
    case 'eq': return String(v) === filter.value;
    case 'neq': return String(v) !== filter.value;
    case 'lt': return compare(v, filter.value) < 0;
    case 'lte': return compare(v, filter.value) <= 0;
    case 'gt': return compare(v, filter.value) > 0;
    case 'gte': return compare(v, filter.value) >= 0;
    case 'in': return filter.value.replace(/^\(|\)$/g, '').split(',').map((s) => s.trim()).includes(String(v));
    default: return false;
  }
}

export class Realtime {
  private wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
  private connections = new Set<Connection>();
  private listener: pg.Client | null = null;
  private queue: Promise<void> = Promise.resolve();
  private nextBindingId = 1;

  constructor(
    private db: Database,
    private cache: SchemaCache,
    private keys: Keys,
    private published: Set<string>, // "schema.table" of the realtime publication
  ) {}

  async start(connect: pg.ClientConfig): Promise<void> {
    this.listener = new pg.Client(connect);
    this.listener.on('error', (err) => console.error('stand-in realtime:', err.message));
    await this.listener.connect();
    this.listener.on('notification', (n) => {
      if (n.channel !== 'standin_realtime' || !n.payload) return;
      const change = JSON.parse(n.payload) as Change;
      // One change at a time, in commit order.
      this.queue = this.queue.then(() => this.deliver(change)).catch((err) => console.error('realtime:', err));
    });
    await this.listener.query('listen standin_realtime');
  }

  async stop(): Promise<void> {
    for (const c of this.connections) c.socket.terminate();
    this.wss.close();
    await this.listener?.end().catch(() => {});
  }

  upgrade(req: IncomingMessage, socket: Duplex, head: Buffer, url: URL): void {
    let keyKind: 'publishable' | 'service';
    try {
      keyKind = checkApiKey(req, url, this.keys);
    } catch (err) {
      const status = err instanceof GatewayError ? err.status : 400;
      socket.end(`HTTP/1.1 ${status} Unauthorized\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n${JSON.stringify((err as GatewayError).body ?? {})}`);
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      const conn: Connection = { socket: ws, vsn1: url.searchParams.get('vsn') === '1.0.0', keyKind, channels: new Map(), inbox: Promise.resolve() };
      this.connections.add(conn);
      ws.on('message', (data, isBinary) => {
        if (isBinary) return; // binary frames carry broadcasts only, which this service does not relay
        let msg: Message;
        try {
          msg = this.decode(data.toString());
        } catch {
          ws.close(1003, 'malformed message');
          return;
        }
        conn.inbox = conn.inbox.then(() => this.onMessage(conn, msg)).catch((err) => console.error('realtime:', err));
      });
      ws.on('close', () => this.connections.delete(conn));
    });
  }

  private decode(text: string): Message {
    const v = JSON.parse(text);
    if (Array.isArray(v) && v.length === 5) {
      const [join_ref, ref, topic, event, payload] = v;
      if (typeof topic === 'string' && typeof event === 'string') return { join_ref, ref, topic, event, payload };
    } else if (v && typeof v === 'object' && typeof v.topic === 'string' && typeof v.event === 'string') {
      return { join_ref: v.join_ref ?? null, ref: v.ref ?? null, topic: v.topic, event: v.event, payload: v.payload };
    }
    throw new Error('malformed');
  }

  private send(conn: Connection, msg: Message): void {
    if (conn.socket.readyState !== conn.socket.OPEN) return;
    const text = conn.vsn1
      ? JSON.stringify({ join_ref: msg.join_ref, ref: msg.ref, topic: msg.topic, event: msg.event, payload: msg.payload })
      : JSON.stringify([msg.join_ref, msg.ref, msg.topic, msg.event, msg.payload]);
    conn.socket.send(text);
  }

  private reply(conn: Connection, msg: Message, status: 'ok' | 'error', response: unknown): void {
    this.send(conn, { join_ref: msg.join_ref, ref: msg.ref, topic: msg.topic, event: 'phx_reply', payload: { status, response } });
  }

  private callerFor(conn: Connection, accessToken: unknown): Caller {
    return callerFromToken(typeof accessToken === 'string' ? accessToken : null, conn.keyKind, this.keys);
  }

  /**
   * Why the caller's token no longer entitles it to changes (expired, or its session ended by a
   * sign-out), or null while it does. `sessions` remembers the answers of one delivery.
   */
  private async refusal(caller: Caller, sessions = new Map<string, Promise<boolean>>()): Promise<string | null> {
    const { exp, session_id: sessionId } = caller.claims;
    const now = Date.now() / 1000;
    if (typeof exp === 'number' && exp <= now) return `Token has expired ${Math.floor(now - exp)} seconds ago`;
    if (typeof sessionId === 'string') {
      let live = sessions.get(sessionId);
      if (!live) {
        live = this.db.admin.query('select 1 from auth.sessions where id = $1', [sessionId]).then((r) => (r.rowCount ?? 0) > 0);
        sessions.set(sessionId, live);
      }
      if (!(await live)) return 'Session from session_id claim in JWT does not exist';
    }
    return null;
  }

  /** Ends a channel as the hosted service does when its token fails: an error, then phx_close. */
  private closeWithError(conn: Connection, channel: Channel, message: string): void {
    conn.channels.delete(channel.topic);
    this.send(conn, {
      join_ref: channel.joinRef, ref: null, topic: channel.topic, event: 'system',
      payload: { status: 'error', message, extension: 'system', channel: channel.topic.replace(/^realtime:/, '') },
    });
    this.send(conn, { join_ref: channel.joinRef, ref: null, topic: channel.topic, event: 'phx_close', payload: {} });
  }

  private async onMessage(conn: Connection, msg: Message): Promise<void> {
    if (msg.topic === 'phoenix' && msg.event === 'heartbeat') return this.reply(conn, msg, 'ok', {});
    switch (msg.event) {
      case 'phx_join': return await this.join(conn, msg);
      case 'phx_leave':
        conn.channels.delete(msg.topic);
        this.reply(conn, msg, 'ok', {});
        this.send(conn, { join_ref: msg.join_ref, ref: msg.ref, topic: msg.topic, event: 'phx_close', payload: {} });
        return;
      case 'access_token': {
        const channel = conn.channels.get(msg.topic);
        if (!channel) return;
        let refused: string | null;
        try {
          const caller = this.callerFor(conn, msg.payload?.access_token);
          refused = await this.refusal(caller);
          if (!refused) channel.caller = caller;
        } catch (err) {
          refused = (err as Error).message;
        }
        if (refused) this.closeWithError(conn, channel, refused);
        return;
      }
      default:
        // Broadcast and presence are not part of what the program uses; accept and drop them.
        if (msg.ref !== null) this.reply(conn, msg, 'ok', {});
    }
  }

  private async join(conn: Connection, msg: Message): Promise<void> {
    try {
      const caller = this.callerFor(conn, msg.payload?.access_token);
      const refused = await this.refusal(caller);
      if (refused) throw new Error(refused);
      const wanted = msg.payload?.config?.postgres_changes ?? [];
      if (!Array.isArray(wanted)) throw new Error('postgres_changes must be a list');
      const bindings: Binding[] = wanted.map((w: any) => {
        const schema = typeof w?.schema === 'string' ? w.schema : 'public';
        const tableName = typeof w?.table === 'string' ? w.table : '';
        const table = schema === 'public' ? this.cache.tables.get(tableName) : undefined;
        if (!table || !this.published.has(`${schema}.${tableName}`)) {
          throw new Error(`Unable to subscribe to changes of ${schema}.${tableName}: not in the realtime publication`);
        }
        const event = typeof w?.event === 'string' ? w.event.toUpperCase() : '*';
        if (!['*', 'INSERT', 'UPDATE', 'DELETE'].includes(event)) throw new Error(`Unknown event ${w.event}`);
        return { id: this.nextBindingId++, event: w.event, schema, table: tableName, filterText: w.filter, filter: parseChangeFilter(table, w.filter) };
      });
      conn.channels.set(msg.topic, { topic: msg.topic, joinRef: msg.join_ref, caller, bindings });
      this.reply(conn, msg, 'ok', {
        postgres_changes: bindings.map((b) => ({ id: b.id, event: b.event, schema: b.schema, table: b.table, ...(b.filterText !== undefined ? { filter: b.filterText } : {}) })),
      });
      if (bindings.length) {
        this.send(conn, {
          join_ref: msg.join_ref, ref: null, topic: msg.topic, event: 'system',
          payload: { message: 'Subscribed to PostgreSQL', status: 'ok', extension: 'postgres_changes', channel: msg.topic.replace(/^realtime:/, '') },
        });
      }
    } catch (err) {
      const reason = err instanceof Error ? err.message : String(err);
      this.reply(conn, msg, 'error', { reason });
    }
  }

  // The row as `caller` may read it, or null when row-level security hides it (or it is gone).
  private async visibleRow(caller: Caller, table: TableInfo, pk: Record<string, unknown>): Promise<Record<string, unknown> | null> {
    const sql = new SqlBuilder();
    const where = table.primaryKey.map((c) => `${quoteIdent(c)} = ${sql.param(pk[c])}`).join(' and ');
    const r = await this.db.asCaller(caller, (client) =>
      client.query<{ r: Record<string, unknown> }>(`select to_json(_t) as r from ${tableRef(table)} _t where ${where}`, sql.params));
    return r.rows[0]?.r ?? null;
  }

  private async deliver(change: Change): Promise<void> {
    const table = change.schema === 'public' ? this.cache.tables.get(change.table) : undefined;
    if (!table) return;
    const columns = [...table.columns].map(([name, type]) => ({ name, type }));
    const sessions = new Map<string, Promise<boolean>>();
    for (const conn of this.connections) {
      for (const channel of [...conn.channels.values()]) {
        const bindings = channel.bindings.filter((b) => b.table === change.table && (b.event === '*' || b.event.toUpperCase() === change.type));
        if (!bindings.length) continue;
        const refused = await this.refusal(channel.caller, sessions).catch((err: Error) => err.message);
        if (refused) {
          this.closeWithError(conn, channel, refused);
          continue;
        }
        let record: Record<string, unknown> | null;
        if (change.type === 'DELETE') {
          // A deleted row cannot be read back; its owner, named in the key, is the one told.
          const owner = change.pk.user_id;
          const mayKnow = channel.caller.role === 'service_role' || (owner !== undefined && owner === channel.caller.claims.sub);
          record = mayKnow ? change.pk : null;
        } else {
          record = await this.visibleRow(channel.caller, table, change.pk).catch(() => null);
        }
        if (!record || conn.channels.get(channel.topic) !== channel) continue;
        const ids = bindings.filter((b) => filterMatches(b.filter, record!)).map((b) => b.id);
        if (!ids.length) continue;
        this.send(conn, {
          join_ref: channel.joinRef, ref: null, topic: channel.topic, event: 'postgres_changes',
          payload: {
            ids,
            data: {
              schema: change.schema, table: change.table, commit_timestamp: change.commit_timestamp, type: change.type,
              columns,
              record: change.type === 'DELETE' ? {} : record,
              old_record: change.type === 'INSERT' ? {} : change.pk,
              errors: null,
            },
          },
        });
      }
    }
  }
}
