// Memory of the stand-in under sign-in flows that are started and never finished: rounds of
// unauthenticated GET /auth/v1/authorize, each followed to the provider page and left there (a
// pending flow and a provider code that nobody collects), and the resident size
// of the service process after each round. Bounded bookkeeping shows as a flat line after the
// first round; a leak as a climb of about the same step every round.
//
//   node service/bench/auth-memory.bench.mjs [rounds] [requests per round]    default 3 20000
import { readFileSync } from 'node:fs';
import { startStandIn } from '../standin/launch.mjs';

const ROUNDS = Number(process.argv[2] ?? 3);
const PER_ROUND = Number(process.argv[3] ?? 20000);
const PARALLEL = 32;

function residentMiB(pid) {
  const kib = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  return (kib / 1024).toFixed(0);
}

async function authorizeMany(svc, n) {
  let next = 0;
  const url = `${svc.url}/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent('http://127.0.0.1:9/app/')}` +
    '&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=s256';
  await Promise.all(Array.from({ length: PARALLEL }, async () => {
    while (next++ < n) {
      const res = await fetch(url, { redirect: 'manual' });
      await res.arrayBuffer();
      const provider = res.headers.get('location');
      if (provider) await (await fetch(provider, { redirect: 'manual' })).arrayBuffer();
    }
  }));
}

const svc = await startStandIn({ googleTestProvider: true });
try {
  await authorizeMany(svc, 1000); // warm-up
  console.log(`stand-in resident memory, rounds of ${PER_ROUND} unfinished Google sign-ins`);
  console.log(`  at start          ${residentMiB(svc.pid)} MiB`);
  for (let round = 1; round <= ROUNDS; round++) {
    await authorizeMany(svc, PER_ROUND);
    console.log(`  after round ${round}     ${residentMiB(svc.pid)} MiB`);
  }
} finally {
  await svc.stop();
}
