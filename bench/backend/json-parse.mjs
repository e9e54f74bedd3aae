// JSON.parse of the same answer bytes the C++ benchmark decodes: the median
// of repeated runs, in milliseconds.
//   node json-parse.mjs <fixture file>
import { readFileSync } from 'node:fs';

const text = readFileSync(process.argv[2], 'utf8');
const times = [];
for (let i = 0; i < 5; i++) JSON.parse(text);  // warm-up
for (let i = 0; i < 25; i++) {
  const start = process.hrtime.bigint();
  const value = JSON.parse(text);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
  if (value.length !== 2000) throw new Error('unexpected fixture');
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({ medianMs: times[Math.floor(times.length / 2)], bytes: Buffer.byteLength(text) }));
