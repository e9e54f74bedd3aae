// Realtime fan-out: one committed insert delivered to 200 subscribed sockets
// on loopback. Latency runs from sending the insert (REST, service role) to a
// socket receiving the postgres_changes frame, so it includes the insert's own
// round trip. Two cases: all sockets signed in as one student (one row check
// per change) and as 200 different students (200 row checks per change).
//
//   node bench/realtime/fanout.js            starts and stops its own stack
//   KESTROVA_DEVSTACK_ENV=.devstack/env node bench/realtime/fanout.js
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const SOCKETS = Number(process.env.BENCH_SOCKETS ?? 200);
const INSERTS = Number(process.env.BENCH_INSERTS ?? 30);
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

let ownStack = null;
if (!process.env.KESTROVA_DEVSTACK_ENV) {
  ownStack = mkdtempSync(join(tmpdir(), 'bench-realtime-'));
  // Run as root, the database runs as the postgres account, which must enter it.
  chmodSync(ownStack, 0o755);
  execFileSync(join(root, 'devstack/start'), ['--data', join(ownStack, 'data'), '--free-ports', '--env-file', join(ownStack, 'env')], { stdio: 'inherit' });
  process.env.KESTROVA_DEVSTACK_ENV = join(ownStack, 'env');
}

const { insert, student } = await import('../../tests/devstack-realtime/devstack.js');
const { PhoenixSocket } = await import('../../tests/devstack-realtime/phoenix.js');

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function run(label, tokens, course) {
  const sockets = await Promise.all(tokens.map(() => PhoenixSocket.open()));
  const binding = [{ event: 'INSERT', schema: 'public', table: 'notifications', filter: `course_id=eq.${course.id}` }];
  await Promise.all(sockets.map((s, i) => s.join(`bench-${i}`, binding, tokens[i])));
  const latencies = [];
  const inserts = [];
  for (let n = -3; n < INSERTS; n++) {
    const marker = `bench ${label} ${n}`;
    const arrivals = sockets.map((s) => new Promise((resolve) => {
      const onMessage = (data) => {
        if (data.toString().includes(marker)) {
          s.ws.off('message', onMessage);
          resolve(performance.now());
        }
      };
      s.ws.on('message', onMessage);
    }));
    const start = performance.now();
    await insert('notifications', { title: marker, message: 'fan-out', type: 'general', course_id: course.id });
    const inserted = performance.now();
    const times = await Promise.all(arrivals);
    if (n >= 0) {  // the first three warm up
      latencies.push(...times.map((t) => t - start));
      inserts.push(inserted - start);
    }
  }
  sockets.forEach((s) => s.close());
  latencies.sort((a, b) => a - b);
  inserts.sort((a, b) => a - b);
  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`${label}: ${SOCKETS} sockets x ${INSERTS} inserts: p50 ${ms(percentile(latencies, 50))}, `
    + `p99 ${ms(percentile(latencies, 99))}, max ${ms(latencies.at(-1))} (the insert's own round trip: p50 ${ms(percentile(inserts, 50))})`);
}

try {
  const course = await insert('courses', { title: 'Fan-out bench', price: 0, is_published: true });
  const one = await student();
  await run('one student', Array(SOCKETS).fill(one.token), course);
  const many = await Promise.all(Array.from({ length: SOCKETS }, () => student()));
  await run('distinct students', many.map((s) => s.token), course);
} finally {
  if (ownStack) {
    execFileSync(join(root, 'devstack/stop'), ['--data', join(ownStack, 'data')], { stdio: 'inherit' });
    rmSync(ownStack, { recursive: true, force: true });
  }
}
