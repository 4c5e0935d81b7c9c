// Turns the REST interface's query strings (select, filters, logic trees, order, limit, offset)
// into SQL over whitelisted names. Request text only ever reaches the database as parameters:
// column names must be columns of the table and operators come from a fixed list.

export class RestError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details: string | null = null,
    readonly hint: string | null = null,
  ) {
    super(message);
  }
  body() {
    return { code: this.code, details: this.details, hint: this.hint, message: this.message };
  }
}

export interface TableInfo {
  schema: string;
  name: string;
  columns: Map<string, string>; // column name → type name (udt_name, e.g. "text", "_text", "int8")
  primaryKey: string[];
}

export function quoteIdent(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

export function tableRef(table: TableInfo): string {
  return `${quoteIdent(table.schema)}.${quoteIdent(table.name)}`;
}

/** SQL text plus the values its $n placeholders stand for. */
export class SqlBuilder {
  readonly params: unknown[] = [];
  param(value: unknown): string {
    this.params.push(value);
    return `$${this.params.length}`;
  }
}

function column(table: TableInfo, name: string): string {
  if (!table.columns.has(name)) {
    throw new RestError(400, '42703', `column ${table.name}.${name} does not exist`);
  }
  return quoteIdent(name);
}

function parseError(text: string, details: string | null = null): RestError {
  return new RestError(400, 'PGRST100', `"failed to parse ${text}"`, details);
}

// ---- select ----

export function parseSelect(table: TableInfo, select: string | null): string {
  const text = (select ?? '*').trim();
  if (text === '' || text === '*') return '*';
  const names = text.split(',').map((s) => s.trim());
  if (names.some((n) => !/^[A-Za-z_][A-Za-z0-9_]*$/.test(n))) {
    throw parseError(`select parameter (${text})`, 'only plain column names are supported');
  }
  return names.map((n) => column(table, n)).join(', ');
}

// ---- filters ----

const COMPARISONS: Record<string, string> = {
  eq: '=', neq: '<>', gt: '>', gte: '>=', lt: '<', lte: '<=', like: 'like', ilike: 'ilike',
};
const IS_VALUES: Record<string, string> = { null: 'null', true: 'true', false: 'false', unknown: 'unknown' };

/** One condition "op.value" (optionally "not.op.value") on `name`. */
export function filterSql(table: TableInfo, name: string, expr: string, sql: SqlBuilder): string {
  let negate = false;
  let rest = expr;
  if (rest.startsWith('not.')) {
    negate = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf('.');
  if (dot < 0) throw parseError(`filter (${expr})`);
  const op = rest.slice(0, dot);
  const value = rest.slice(dot + 1);
  const col = column(table, name);
  let cond: string;
  if (op in COMPARISONS) {
    const v = op === 'like' || op === 'ilike' ? value.replace(/\*/g, '%') : value;
    cond = `${col} ${COMPARISONS[op]} ${sql.param(v)}`;
  } else if (op === 'is') {
    const keyword = IS_VALUES[value.toLowerCase()];
    if (!keyword) throw parseError(`filter (${expr})`, 'is takes null, true, false or unknown');
    cond = `${col} is ${keyword}`;
  } else if (op === 'in') {
    const m = /^\((.*)\)$/s.exec(value);
    if (!m) throw parseError(`filter (${expr})`, 'in takes a list in parentheses');
    cond = `${col} = any(${sql.param(splitList(m[1]))})`;
  } else {
    throw parseError(`filter (${expr})`, `unknown operator "${op}"`);
  }
  return negate ? `not (${cond})` : cond;
}

// Splits "a,b,\"c,d\"" at top-level commas, honouring double quotes and parentheses.
function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quoted = false;
  let current = '';
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '\\' && i + 1 < text.length) {
        current += ch + text[++i];
        continue;
      }
      if (ch === '"') quoted = false;
      current += ch;
    } else if (ch === '"') {
      quoted = true;
      current += ch;
    } else if (ch === '(') {
      depth++;
      current += ch;
    } else if (ch === ')') {
      depth--;
      if (depth < 0) throw parseError(`logic tree (${text})`, 'unbalanced parentheses');
      current += ch;
    } else if (ch === ',' && depth === 0) {
      parts.push(current);
      current = '';
    } else {
      current += ch;
    }
  }
  if (quoted || depth !== 0) throw parseError(`logic tree (${text})`, 'unbalanced quotes or parentheses');
  parts.push(current);
  return parts;
}

function unquote(value: string): string {
  if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) {
    return value.slice(1, -1).replace(/\\(.)/g, '$1');
  }
  return value;
}

function splitList(text: string): string[] {
  if (text.trim() === '') return [];
  return splitTopLevel(text).map((v) => unquote(v.trim()));
}

/** A logic tree such as "(a.gt.1,and(b.eq.2,c.lt.3))" joined with `joiner`. */
export function logicSql(table: TableInfo, joiner: 'and' | 'or', tree: string, sql: SqlBuilder, depth = 0): string {
  if (depth > 10) throw parseError(`logic tree (${tree})`, 'nested too deeply');
  const m = /^\((.*)\)$/s.exec(tree.trim());
  if (!m) throw parseError(`logic tree (${tree})`, 'expected a list in parentheses');
  const items = splitTopLevel(m[1]).map((s) => s.trim());
  if (items.length === 0 || items.some((s) => s === '')) throw parseError(`logic tree (${tree})`);
  const conds = items.map((item) => {
    const nested = /^(not\.)?(and|or)(\(.*\))$/s.exec(item);
    if (nested) {
      const inner = logicSql(table, nested[2] as 'and' | 'or', nested[3], sql, depth + 1);
      return nested[1] ? `not ${inner}` : inner;
    }
    const dot = item.indexOf('.');
    if (dot < 0) throw parseError(`logic tree (${tree})`);
    const name = item.slice(0, dot);
    const expr = item.slice(dot + 1);
    // A value inside a tree may be quoted to carry commas or parentheses.
    return filterSql(table, name, unquoteValue(expr), sql);
  });
  return `(${conds.join(` ${joiner} `)})`;
}

// "gt.\"a,b\"" → "gt.a,b": unquotes the value part of an operator expression.
function unquoteValue(expr: string): string {
  const m = /^((?:not\.)?[a-z]+\.)(".*")$/s.exec(expr);
  return m ? m[1] + unquote(m[2]) : expr;
}

// ---- order, limit, offset ----

export function orderSql(table: TableInfo, order: string | null): string {
  if (order === null || order.trim() === '') return '';
  const terms = order.split(',').map((term) => {
    const [name, ...mods] = term.trim().split('.');
    let sqlTerm = column(table, name);
    for (const mod of mods) {
      if (mod === 'asc') sqlTerm += ' asc';
      else if (mod === 'desc') sqlTerm += ' desc';
      else if (mod === 'nullsfirst') sqlTerm += ' nulls first';
      else if (mod === 'nullslast') sqlTerm += ' nulls last';
      else throw parseError(`order (${term})`, `unknown modifier "${mod}"`);
    }
    return sqlTerm;
  });
  return ` order by ${terms.join(', ')}`;
}

export function nonNegativeInt(name: string, text: string | null): number | null {
  if (text === null || text === '') return null;
  if (!/^\d{1,9}$/.test(text)) throw parseError(`${name} parameter (${text})`, 'expected a non-negative integer');
  return Number(text);
}

/** Reads the Range request header ("0-499") the client may send instead of limit/offset. */
export function parseRange(header: string | undefined): { offset: number; limit: number | null } | null {
  if (!header) return null;
  const m = /^(?:items=)?(\d{1,9})-(\d{0,9})$/.exec(header.trim());
  if (!m) throw new RestError(416, 'PGRST103', 'Requested range not satisfiable', `invalid range "${header}"`);
  const from = Number(m[1]);
  if (m[2] === '') return { offset: from, limit: null };
  const to = Number(m[2]);
  if (to < from) throw new RestError(416, 'PGRST103', 'Requested range not satisfiable', `invalid range "${header}"`);
  return { offset: from, limit: to - from + 1 };
}

// Query parameters that are not filters; `apikey` is the key, for clients that cannot send headers.
const RESERVED = new Set(['select', 'order', 'limit', 'offset', 'columns', 'on_conflict', 'apikey']);

/** The WHERE clause of every filter in the query string (empty when none). */
export function whereSql(table: TableInfo, query: URLSearchParams, sql: SqlBuilder): string {
  const conds: string[] = [];
  for (const [key, value] of query) {
    if (RESERVED.has(key)) continue;
    const logic = /^(not\.)?(and|or)$/.exec(key);
    if (logic) {
      const tree = logicSql(table, logic[2] as 'and' | 'or', value, sql);
      conds.push(logic[1] ? `not ${tree}` : tree);
    } else {
      conds.push(filterSql(table, key, value, sql));
    }
  }
  return conds.length ? ` where ${conds.join(' and ')}` : '';
}
