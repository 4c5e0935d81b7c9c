// The REST interface over the public schema: table reads and writes and procedure calls, each run
// as the caller inside the database (see db.ts). Errors keep the interface's {code, message,
// details, hint} shape, with the database's own code where it raised one.
import type { IncomingMessage, ServerResponse } from 'node:http';
import type pg from 'pg';
import type { Caller, Database } from './db.ts';
import { readBody, readJson, REST_BODY_LIMIT, sendJson, sendEmpty } from './http.ts';
import {
  RestError, SqlBuilder, nonNegativeInt, orderSql, parseRange, parseSelect, quoteIdent, tableRef,
  whereSql, type TableInfo,
} from './rest-query.ts';

export interface FunctionInfo {
  name: string;
  args: { name: string; type: string }[]; // type as format_type gives it, e.g. "jsonb"
  returns: string;
  returnsSet: boolean;
}

export interface SchemaCache {
  tables: Map<string, TableInfo>;
  functions: Map<string, FunctionInfo[]>;
}

export async function loadSchemaCache(db: Database): Promise<SchemaCache> {
  const tables = new Map<string, TableInfo>();
  const cols = await db.admin.query<{ table_name: string; column_name: string; udt_name: string }>(
    `select table_name, column_name, udt_name from information_schema.columns
     where table_schema = 'public' order by table_name, ordinal_position`);
  for (const row of cols.rows) {
    let t = tables.get(row.table_name);
    if (!t) tables.set(row.table_name, (t = { schema: 'public', name: row.table_name, columns: new Map(), primaryKey: [] }));
    t.columns.set(row.column_name, row.udt_name);
  }
  const pks = await db.admin.query<{ table_name: string; column_name: string }>(
    `select c.relname as table_name, a.attname as column_name
     from pg_index i join pg_class c on c.oid = i.indrelid join pg_namespace n on n.oid = c.relnamespace
     join pg_attribute a on a.attrelid = c.oid and a.attnum = any (i.indkey)
     where n.nspname = 'public' and i.indisprimary order by c.relname, array_position(i.indkey, a.attnum)`);
  for (const row of pks.rows) tables.get(row.table_name)?.primaryKey.push(row.column_name);

  const functions = new Map<string, FunctionInfo[]>();
  const fns = await db.admin.query<{ name: string; arg_names: string[] | null; arg_types: string[]; returns: string; returns_set: boolean }>(
    `select p.proname as name, p.proargnames as arg_names,
            array(select format_type(t, null) from unnest(p.proargtypes) t) as arg_types,
            format_type(p.prorettype, null) as returns, p.proretset as returns_set
     from pg_proc p join pg_namespace n on n.oid = p.pronamespace
     where n.nspname = 'public' and p.prokind = 'f' and p.prorettype <> 'trigger'::regtype`);
  for (const f of fns.rows) {
    const args = f.arg_types.map((type, i) => ({ name: f.arg_names?.[i] ?? '', type }));
    const list = functions.get(f.name) ?? [];
    list.push({ name: f.name, args, returns: f.returns, returnsSet: f.returns_set });
    functions.set(f.name, list);
  }
  return { tables, functions };
}

// How the REST interface turns a database error into an HTTP status.
export function statusForSqlState(code: string, caller: Caller): number {
  if (code === '42501') return caller.role === 'anon' ? 401 : 403;
  if (code === '23503' || code === '23505') return 409;
  if (code === '42883' || code === '42P01') return 404;
  if (code === 'P0001') return 400;
  if (code === '25006') return 405;
  if (/^(08|53)/.test(code)) return 503;
  if (/^(09|25|2D|38|39|3B|40|54|55|57|58|F0|HV|P0|XX)/.test(code)) return 500;
  if (/^(0L|0P|28)/.test(code)) return 403;
  return 400;
}

export function restErrorFromDb(err: unknown, caller: Caller): RestError {
  if (err instanceof RestError) return err;
  const e = err as pg.DatabaseError;
  if (e && typeof e.code === 'string' && /^[0-9A-Z]{5}$/.test(e.code)) {
    return new RestError(statusForSqlState(e.code, caller), e.code, e.message, e.detail ?? null, e.hint ?? null);
  }
  return new RestError(500, 'PGRST000', err instanceof Error ? err.message : String(err));
}

function preferences(req: IncomingMessage): Set<string> {
  const raw = req.headers.prefer;
  const text = Array.isArray(raw) ? raw.join(',') : (raw ?? '');
  return new Set(text.split(',').map((s) => s.trim()).filter(Boolean));
}

function countMode(prefer: Set<string>): boolean {
  return prefer.has('count=exact') || prefer.has('count=planned') || prefer.has('count=estimated');
}

function wantsSingleObject(req: IncomingMessage): boolean {
  return String(req.headers.accept ?? '').includes('application/vnd.pgrst.object+json');
}

function table(cache: SchemaCache, name: string): TableInfo {
  const t = cache.tables.get(name);
  if (!t) {
    throw new RestError(404, 'PGRST205', `Could not find the table 'public.${name}' in the schema cache`);
  }
  return t;
}

function singleObject(rows: unknown[]): unknown {
  if (rows.length !== 1) {
    throw new RestError(406, 'PGRST116', 'JSON object requested, multiple (or no) rows returned',
      `The result contains ${rows.length} rows`);
  }
  return rows[0];
}

async function selectRows(client: pg.PoolClient, t: TableInfo, url: URL, req: IncomingMessage) {
  const q = url.searchParams;
  const sql = new SqlBuilder();
  const cols = parseSelect(t, q.get('select'));
  const where = whereSql(t, q, sql);
  const range = parseRange(req.headers.range as string | undefined);
  const limit = nonNegativeInt('limit', q.get('limit')) ?? range?.limit ?? null;
  const offset = nonNegativeInt('offset', q.get('offset')) ?? range?.offset ?? 0;
  let text = `select ${cols} from ${tableRef(t)}${where}${orderSql(t, q.get('order'))}`;
  if (limit !== null) text += ` limit ${sql.param(limit)}`;
  if (offset) text += ` offset ${sql.param(offset)}`;
  const rows = await client.query<{ body: unknown[] }>(
    `select coalesce(json_agg(_r), '[]'::json) as body from (${text}) _r`, sql.params);
  let total: number | null = null;
  if (countMode(preferences(req))) {
    const countSql = new SqlBuilder();
    const countWhere = whereSql(t, q, countSql);
    const c = await client.query<{ n: string }>(`select count(*) as n from ${tableRef(t)}${countWhere}`, countSql.params);
    total = Number(c.rows[0].n);
  }
  return { rows: rows.rows[0].body, offset, total };
}

function contentRange(offset: number, n: number, total: number | null): string {
  const span = n > 0 ? `${offset}-${offset + n - 1}` : '*';
  return `${span}/${total ?? '*'}`;
}

// Keys of the body objects that are columns of the table; anything else is refused.
function bodyColumns(t: TableInfo, items: Record<string, unknown>[]): string[] {
  const keys = new Set<string>();
  for (const item of items) {
    if (!item || typeof item !== 'object' || Array.isArray(item)) {
      throw new RestError(400, 'PGRST102', 'All object keys must match');
    }
    for (const k of Object.keys(item)) keys.add(k);
  }
  for (const k of keys) {
    if (!t.columns.has(k)) {
      throw new RestError(400, 'PGRST204', `Could not find the '${k}' column of '${t.name}' in the schema cache`);
    }
  }
  return [...keys];
}

async function writeRows(
  client: pg.PoolClient, t: TableInfo, method: string, url: URL, body: unknown,
): Promise<unknown[]> {
  const q = url.searchParams;
  const sql = new SqlBuilder();
  const returning = ` returning ${parseSelect(t, q.get('select'))}`;
  let text: string;
  if (method === 'DELETE') {
    text = `delete from ${tableRef(t)}${whereSql(t, q, sql)}`;
  } else {
    const items = (Array.isArray(body) ? body : [body]) as Record<string, unknown>[];
    const cols = bodyColumns(t, items);
    if (cols.length === 0) throw new RestError(400, 'PGRST102', 'Empty or invalid json');
    const list = cols.map(quoteIdent).join(', ');
    if (method === 'POST') {
      text = `insert into ${tableRef(t)} (${list}) select ${list} from json_populate_recordset(null::${tableRef(t)}, ${sql.param(JSON.stringify(items))})`;
    } else {
      if (Array.isArray(body)) throw new RestError(400, 'PGRST102', 'A PATCH body must be one object');
      const record = `json_populate_record(null::${tableRef(t)}, ${sql.param(JSON.stringify(body))}::json)`;
      const sets = cols.map((c) => `${quoteIdent(c)} = (${record}).${quoteIdent(c)}`).join(', ');
      text = `update ${tableRef(t)} set ${sets}${whereSql(t, q, sql)}`;
    }
  }
  const result = await client.query<{ body: unknown[] }>(
    `with _w as (${text}${returning}) select coalesce(json_agg(_w), '[]'::json) as body from _w`, sql.params);
  return result.rows[0].body;
}

export async function handleTable(
  req: IncomingMessage, res: ServerResponse, url: URL, name: string, db: Database, cache: SchemaCache, caller: Caller,
): Promise<void> {
  const t = table(cache, name);
  const method = req.method ?? 'GET';
  try {
    if (method === 'GET' || method === 'HEAD') {
      const { rows, offset, total } = await db.asCaller(caller, (client) => selectRows(client, t, url, req));
      const headers = { 'Content-Range': contentRange(offset, rows.length, total), 'Range-Unit': 'items' };
      const partial = total !== null && rows.length < total;
      sendJson(res, partial ? 206 : 200, wantsSingleObject(req) ? singleObject(rows) : rows, headers);
      return;
    }
    if (method === 'POST' || method === 'PATCH' || method === 'DELETE') {
      // The body is read before a connection is taken, so a slow sender holds none.
      const body = method === 'DELETE' ? null : await readJson(req, REST_BODY_LIMIT);
      const rows = await db.asCaller(caller, (client) => writeRows(client, t, method, url, body));
      const prefer = preferences(req);
      const status = method === 'POST' ? 201 : 200;
      const headers = { 'Content-Range': contentRange(0, rows.length, countMode(prefer) ? rows.length : null) };
      if (prefer.has('return=representation')) {
        sendJson(res, status, wantsSingleObject(req) ? singleObject(rows) : rows, headers);
      } else {
        sendEmpty(res, method === 'POST' ? 201 : 204, headers);
      }
      return;
    }
    throw new RestError(405, 'PGRST117', `Unsupported HTTP method: ${method}`);
  } catch (err) {
    throw restErrorFromDb(err, caller);
  }
}

function findFunction(cache: SchemaCache, name: string, argNames: string[]): FunctionInfo {
  const wanted = [...argNames].sort().join(',');
  const match = (cache.functions.get(name) ?? []).find((f) => f.args.map((a) => a.name).sort().join(',') === wanted);
  if (!match) {
    const sig = argNames.length ? `(${argNames.join(', ')})` : ' without parameters';
    throw new RestError(404, 'PGRST202', `Could not find the function public.${name}${sig} in the schema cache`,
      `Searched for the function public.${name}${sig}, but no matches were found in the schema cache.`);
  }
  return match;
}

export async function handleRpc(
  req: IncomingMessage, res: ServerResponse, name: string, db: Database, cache: SchemaCache, caller: Caller,
): Promise<void> {
  if (req.method !== 'POST') {
    throw new RestError(405, 'PGRST101', 'Only POST calls of functions are supported here');
  }
  const raw = await readBody(req, REST_BODY_LIMIT);
  let body: unknown = {};
  if (raw.length > 0) {
    try {
      body = JSON.parse(raw.toString('utf8'));
    } catch {
      throw new RestError(400, 'PGRST102', 'Empty or invalid json');
    }
  }
  if (!body || typeof body !== 'object' || Array.isArray(body)) {
    throw new RestError(400, 'PGRST102', 'The arguments must be one JSON object');
  }
  const args = body as Record<string, unknown>;
  const fn = findFunction(cache, name, Object.keys(args));
  const sql = new SqlBuilder();
  // Names and types come from the catalog; only the values come from the request.
  const call = `${quoteIdent('public')}.${quoteIdent(fn.name)}(${fn.args
    .map((a) => `${quoteIdent(a.name)} => ${sql.param(jsonArg(args[a.name], a.type))}::${a.type}`)
    .join(', ')})`;
  try {
    const text = fn.returnsSet
      ? `select coalesce(json_agg(_r), '[]'::json) as body from ${call} _r`
      : `select to_json(${call}) as body`;
    const result = await db.asCaller(caller, (client) => client.query<{ body: unknown }>(text, sql.params));
    if (fn.returns === 'void') sendEmpty(res, 204);
    else sendJson(res, 200, JSON.stringify(result.rows[0].body));
  } catch (err) {
    throw restErrorFromDb(err, caller);
  }
}

// json/jsonb arguments travel as JSON text; others as their plain text form.
function jsonArg(value: unknown, type: string): string | null {
  if (value === null || value === undefined) return null;
  if (type === 'json' || type === 'jsonb') return JSON.stringify(value);
  if (Array.isArray(value)) return `{${value.map((v) => JSON.stringify(String(v))).join(',')}}`;
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

