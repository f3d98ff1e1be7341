#!/usr/bin/env node
'use strict';
// What the host and the rest of the script feel of trovek under load, one figure each:
//   len      len() latency while a 3 M-candidate addition runs (every call, max and p99)
//   texts    the same for textsAt(0, 1), into a fresh index and onto one of 3 M, then
//            while a tenth of what that one held is removed (and the store compacted)
//   drop     RSS after 100 indexes of 300 k candidates were built and dropped, without a
//            forced collection (the batch is built once, so script garbage prompts none)
//   stat     how long an fs.stat issued beside a hostile query waits: a 511-byte repetitive
//            query over 100 k random 512-byte texts, next to the query's own time
//   long     long queries no text can match, over 20 k random texts of 450 to 512 bytes:
//            400 x a, the 511-byte repetitive query, and a byte no text has (median of 5)
//   tiny     memory per index of one candidate, over 100 k of them
// Each runs in a fresh process. Usage: node bench/robustness.js [len|texts|drop|stat|long|tiny ...]
// (default: all). TROVEK_ADDON_PATH measures another build.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const ms = (ns) => Number(ns) / 1e6;
const mb = (bytes) => (bytes / 2 ** 20).toFixed(0);
const pause = () => new Promise((resolve) => setImmediate(resolve));

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

// A deterministic generator, so every run measures the same texts.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

// The batch the blocking measures add while they call.
function additionBatch(prefix = 'candidate') {
  return Array.from({ length: 3_000_000 }, (_, i) => ({ text: `${prefix}_${i}_${(i * 7919) % 10007}` }));
}

// Times `call` on every turn of the loop while a 3 M-candidate addition runs on `index`.
async function callsDuringAddition(index, call) {
  const batch = additionBatch();
  return callsDuring(() => index.addCandidatesAsync(batch), call);
}

// Times `call` on every turn of the loop until the promise `write()` returns settles.
async function callsDuring(write, call) {
  let done = false;
  const adding = write().then(() => { done = true; });
  // A control beside each call: an empty timed span shows what the machine itself adds
  // (preemption, a collection) to the tail.
  const latencies = [];
  const control = [];
  while (!done) {
    const t0 = process.hrtime.bigint();
    call();
    const t1 = process.hrtime.bigint();
    const t2 = process.hrtime.bigint();
    latencies.push(ms(t1 - t0));
    control.push(ms(process.hrtime.bigint() - t2));
    await pause();
  }
  await adding;
  const show = (values) => {
    values.sort((a, b) => a - b);
    return `median ${quantile(values, 0.5).toFixed(4)} ms, p99 ${quantile(values, 0.99).toFixed(4)} ms, ` +
      `p99.9 ${quantile(values, 0.999).toFixed(4)} ms, max ${values[values.length - 1].toFixed(3)} ms`;
  };
  return `${latencies.length} calls, ${show(latencies)}; empty span beside it: ${show(control)}`;
}

const measures = {
  async len() {
    const { TrovekIndex } = require('..');
    const index = new TrovekIndex();
    await index.addCandidatesAsync([{ text: 'first' }]);
    return `len() during a 3 M addition: ${await callsDuringAddition(index, () => index.len())}`;
  },

  async texts() {
    const { TrovekIndex } = require('..');
    const fresh = new TrovekIndex();
    await fresh.addCandidatesAsync([{ text: 'first' }]);
    const onto = await callsDuringAddition(fresh, () => fresh.textsAt(0, 1));
    // The same addition onto an index that already holds one: the store's buffers grow,
    // copying what they hold, while the calls run.
    const grown = new TrovekIndex();
    await grown.addCandidatesAsync(additionBatch('held'));
    const growing = await callsDuringAddition(grown, () => grown.textsAt(0, 1));
    // A removal of every 10th of them, which compacts the store.
    const removed = additionBatch('held').filter((_, i) => i % 10 === 3).map((c) => c.text);
    const removing = await callsDuring(() => grown.removeCandidatesAsync(removed), () => grown.textsAt(0, 1));
    return `textsAt(0, 1) during a 3 M addition: ${onto}\n` +
      `textsAt(0, 1) during a 3 M addition onto 3 M: ${growing}\n` +
      `textsAt(0, 1) during a removal of 300 k of 6 M: ${removing}`;
  },

  async drop() {
    const { TrovekIndex } = require('..');
    const batch = Array.from({ length: 300_000 }, (_, i) => ({ text: `dropped/index/candidate_${i}.js`, source: 'bench' }));
    let peak = 0;
    for (let i = 0; i < 100; i += 1) {
      const index = new TrovekIndex();
      await index.addCandidatesAsync(batch);
      peak = Math.max(peak, process.memoryUsage().rss);
    }
    for (let i = 0; i < 10; i += 1) await pause();
    return `100 dropped 300 k indexes: RSS ${mb(process.memoryUsage().rss)} MB at the end, peak ${mb(peak)} MB`;
  },

  async stat() {
    const { TrovekIndex } = require('..');
    const next = random(26);
    const alphabet = 'abcdefghij';
    const batch = Array.from({ length: 100_000 }, () => {
      let text = '';
      for (let k = 0; k < 512; k += 1) text += alphabet[Math.floor(next() * alphabet.length)];
      return { text };
    });
    const index = new TrovekIndex();
    await index.addCandidatesAsync(batch);
    const query = alphabet.repeat(52).slice(0, 511);
    const lines = [];
    for (let round = 0; round < 2; round += 1) {
      const t0 = process.hrtime.bigint();
      const querying = index.queryAsync(query, 10).then(() => ms(process.hrtime.bigint() - t0));
      const statting = new Promise((resolve, reject) => {
        const s0 = process.hrtime.bigint();
        fs.stat(__filename, (error) => (error ? reject(error) : resolve(ms(process.hrtime.bigint() - s0))));
      });
      const [queryMs, statMs] = await Promise.all([querying, statting]);
      lines.push(`query ${queryMs.toFixed(0)} ms, fs.stat beside it ${statMs.toFixed(1)} ms`);
    }
    return `hostile 511-byte query over 100 k random 512-byte texts: ${lines.join('; ')}`;
  },

  async long() {
    const { TrovekIndex } = require('..');
    const next = random(400);
    const alphabet = 'abcdefghij';
    const batch = Array.from({ length: 20_000 }, () => {
      let text = '';
      for (let k = 450 + Math.floor(next() * 63); k > 0; k -= 1) text += alphabet[Math.floor(next() * alphabet.length)];
      return { text };
    });
    const index = new TrovekIndex();
    await index.addCandidatesAsync(batch);
    const queries = { '400 x a': 'a'.repeat(400), '511-byte repetitive': alphabet.repeat(52).slice(0, 511), 'a byte no text has': 'z' };
    const lines = [];
    for (const [name, query] of Object.entries(queries)) {
      const times = [];
      let found = 0;
      for (let round = 0; round < 5; round += 1) {
        const t0 = process.hrtime.bigint();
        found = (await index.queryAsync(query, 10)).length;
        times.push(ms(process.hrtime.bigint() - t0));
      }
      times.sort((a, b) => a - b);
      lines.push(`${name} ${quantile(times, 0.5).toFixed(2)} ms (max ${times[times.length - 1].toFixed(2)}, ${found} found)`);
    }
    return `long queries over 20 k texts without a match: ${lines.join('; ')}`;
  },

  async tiny() {
    const { TrovekIndex } = require('..');
    const count = 100_000;
    const keep = new Array(count);
    global.gc?.();
    const before = process.memoryUsage().rss;
    for (let i = 0; i < count; i += 1) {
      keep[i] = new TrovekIndex();
      await keep[i].addCandidatesAsync([{ text: `only candidate ${i}` }]);
    }
    global.gc?.();
    const grown = process.memoryUsage().rss - before;
    return `100 k one-candidate indexes: ${mb(grown)} MB, ${(grown / count / 1024).toFixed(1)} KB each`;
  },
};

async function main() {
  const [, , ...asked] = process.argv;
  if (asked[0] === '--child') {
    console.log(await measures[asked[1]]());
    return;
  }
  const names = asked.length > 0 ? asked : Object.keys(measures);
  for (const name of names) {
    if (!measures[name]) throw new Error(`unknown measure ${name}; known: ${Object.keys(measures).join(', ')}`);
    const child = spawnSync(process.execPath, ['--expose-gc', __filename, '--child', name],
      { stdio: ['ignore', 'pipe', 'inherit'], encoding: 'utf8', cwd: path.resolve(__dirname, '..') });
    process.stdout.write(child.status === 0 ? child.stdout : `${name}: failed (exit ${child.status})\n`);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
