'use strict';
// Timing and memory probes shared by every engine, and the statistics over them.
const v8 = require('node:v8');
const vm = require('node:vm');

// A full collection before every memory reading; without --expose-gc the flag is set
// at run time and the function taken from a fresh context.
const collect = (() => {
  if (typeof globalThis.gc === 'function') return globalThis.gc;
  v8.setFlagsFromString('--expose-gc');
  return vm.runInNewContext('gc');
})();

function settle() {
  collect();
  collect();
}

// Also lets finalizers of released native objects run: they free their memory on a
// later turn of the event loop.
async function settleAsync() {
  settle();
  await new Promise((resolve) => setImmediate(resolve));
  settle();
  await new Promise((resolve) => setImmediate(resolve));
}

const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

function quantile(values, q) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - lo);
}

const median = (values) => quantile(values, 0.5);

function memorySnapshot() {
  const usage = process.memoryUsage();
  // `external` already includes array buffers.
  return { heapExternal: usage.heapUsed + usage.external, rss: usage.rss };
}

async function measureBuild(build) {
  await settleAsync();
  const start = nowMs();
  const index = await build();
  return { index, buildMs: nowMs() - start };
}

// Times each query `reps` times after a warm-up and keeps each query's median.
// budgetMs bounds one engine's timed runs: the first pass stops early once over budget
// (at a whole cycle of query kinds, so the mix stays the same), and the repetitions
// are as many as fit.
async function measureQueries(runQuery, queries, { reps, budgetMs, warmup = 3, kindCycle = 6 }) {
  for (let i = 0; i < Math.min(warmup, queries.length); i++) await runQuery(queries[i].text);

  const times = [];
  let resultCount = 0;
  const passStart = nowMs();
  for (let i = 0; i < queries.length; i++) {
    if (i >= 2 * kindCycle && i % kindCycle === 0 && nowMs() - passStart > budgetMs) break;
    const start = nowMs();
    const result = await runQuery(queries[i].text);
    times.push([nowMs() - start]);
    resultCount += result.length;
  }
  const used = queries.slice(0, times.length);
  const passMs = nowMs() - passStart;
  const repsUsed = Math.max(1, Math.min(reps, Math.floor(budgetMs / Math.max(passMs, 1e-3))));
  for (let rep = 1; rep < repsUsed; rep++) {
    for (let i = 0; i < used.length; i++) {
      const start = nowMs();
      await runQuery(used[i].text);
      times[i].push(nowMs() - start);
    }
  }
  const perQuery = times.map(median);
  return {
    queries: used.length,
    reps: repsUsed,
    medianMs: median(perQuery),
    p90Ms: quantile(perQuery, 0.9),
    meanResults: resultCount / used.length,
    perQueryMs: perQuery,
  };
}

// The floor: one memchr-like pass over every byte of the corpus, for a byte it lacks.
function measureFloor(lines, reps) {
  const buffer = Buffer.from(lines.join('\n'), 'utf8');
  const present = new Uint8Array(256);
  for (const byte of buffer) present[byte] = 1;
  const absent = present.indexOf(0);
  if (absent < 0) throw new Error('the corpus holds every byte value; no absent byte for the floor');
  const times = [];
  for (let rep = 0; rep < reps; rep++) {
    const start = nowMs();
    const found = buffer.indexOf(absent);
    times.push(nowMs() - start);
    if (found !== -1) throw new Error('absent byte found');
  }
  return { floorMs: median(times), bytes: buffer.length, absentByte: absent };
}

module.exports = {
  settle, settleAsync, nowMs, quantile, median, measureBuild, measureQueries, measureFloor, memorySnapshot,
};
