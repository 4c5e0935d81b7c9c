// Server side of the pull: time to read all of one user's rows in pages of 500, ordered by
// (server_updated_at, id), as the table grows. Prints one line per size; the cost per row should
// stay about flat (the pull is linear in the rows it reads, not in the table). Two ways to ask
// for "after the last row read" are measured: an or-tree alone, with which the index scan starts at
// the user's first row and filters out every row read before (each page costs more the further the
// pull has got), and the same behind a gte on server_updated_at, with which the scan starts at the
// last row read.
//
//   node service/bench/pull.bench.mjs [sizes…]     default 1000 10000 50000
import { startStandIn, signedInUser, noteRow } from '../tests/helpers.mjs';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
const SIZES = sizes.length ? sizes : [1000, 10000, 50000];
const PAGE = 500;

async function fill(client, prefix, n) {
  for (let i = 0; i < n; i += PAGE) {
    const items = [];
    for (let j = i; j < Math.min(n, i + PAGE); j++) {
      items.push(noteRow(`${prefix}-${String(j).padStart(6, '0')}`, 1700000000000 + j, { body: `note ${j} `.repeat(8) }));
    }
    const { error } = await client.rpc('push_notes', { items });
    if (error) throw new Error(error.message);
  }
}

const AFTER = {
  'or only': (q, last) => q.or(`server_updated_at.gt.${last.server_updated_at},and(server_updated_at.eq.${last.server_updated_at},id.gt.${last.id})`),
  'gte + or': (q, last) => q.gte('server_updated_at', last.server_updated_at).or(`server_updated_at.gt.${last.server_updated_at},id.gt.${last.id}`),
};

async function pullAll(client, after) {
  let last = null;
  let rows = 0;
  let calls = 0;
  let bytes = 0;
  for (;;) {
    let q = client.from('notes').select('*');
    if (last) q = after(q, last);
    const { data, error } = await q.order('server_updated_at').order('id').limit(PAGE);
    calls++;
    if (error) throw new Error(error.message);
    bytes += JSON.stringify(data).length;
    rows += data.length;
    if (data.length < PAGE) return { rows, calls, bytes };
    last = data.at(-1);
  }
}

const svc = await startStandIn();
try {
  // Another user's rows share the table, as on the hosted service.
  const other = await signedInUser(svc, 'bench-other@example.test');
  await fill(other.client, 'o', 10000);
  console.log('pull of all of one user\'s rows, pages of 500 (another user holds 10,000 rows besides)');
  for (const n of SIZES) {
    const { client } = await signedInUser(svc, `bench-${n}@example.test`);
    await fill(client, 'n', n);
    for (const [name, after] of Object.entries(AFTER)) {
      await pullAll(client, after); // warm-up
      const runs = [];
      let last;
      for (let r = 0; r < 3; r++) {
        const t0 = process.hrtime.bigint();
        last = await pullAll(client, after);
        runs.push(Number(process.hrtime.bigint() - t0) / 1e6);
      }
      if (last.rows !== n) throw new Error(`${name}: pulled ${last.rows} of ${n} rows`);
      const ms = Math.min(...runs);
      console.log(`${String(n).padStart(6)} rows, ${name.padEnd(8)}: ${ms.toFixed(1).padStart(8)} ms best of 3, ${last.calls} calls, ${(last.bytes / 1024 / 1024).toFixed(1)} MiB, ${(ms * 1000 / n).toFixed(1)} µs per row`);
    }
  }
} finally {
  await svc.stop();
}
