// Time of a refused password sign-in, for a known address (wrong password) and for an unknown
// one. Both should take about the time of one password check, so that the answer's timing does
// not tell which addresses have accounts; that time is also the price of the hash's strength.
//
//   node service/bench/sign-in.bench.mjs [tries]     default 20
import { startStandIn, ROOMY_LIMITS, newClient, signedInUser } from '../tests/helpers.mjs';

const TRIES = Number(process.argv[2] ?? 20);

async function medianMs(email) {
  const times = [];
  for (let i = 0; i < TRIES; i++) {
    const client = newClient(svc);
    const started = performance.now();
    const { error } = await client.auth.signInWithPassword({ email, password: `wrong-${i}` });
    times.push(performance.now() - started);
    if (error?.code !== 'invalid_credentials') throw new Error(`unexpected answer: ${error?.message}`);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)].toFixed(1);
}

const svc = await startStandIn({ ...ROOMY_LIMITS });
try {
  await signedInUser(svc, 'bench-known@example.test', 'the-password');
  await medianMs('bench-known@example.test'); // warm-up
  console.log(`refused password sign-in, median of ${TRIES}`);
  console.log(`  known address, wrong password   ${await medianMs('bench-known@example.test')} ms`);
  console.log(`  unknown address                 ${await medianMs('bench-unknown@example.test')} ms`);
} finally {
  await svc.stop();
}
