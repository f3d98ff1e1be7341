#!/usr/bin/env node
'use strict';
// What the query options and removal cost, on the shared corpora:
//   abort     a queue of 50 queries (limit 20) on the identifiers, query 40 of them a heavy
//             one (two typos, a long needle) that is aborted right after it was queued:
//             how soon its promise settles, and how long the queue takes with it aborted,
//             without it (49 queries) and with it run (nothing aborted).
//   removal   10% of the identifiers (every tenth) removed in one call from a fresh index
//             (a compaction), and 1,000 removed from one (no compaction): how long the
//             call takes; then the query median (limit 20) on the index with those 1,000
//             removed candidates waiting, against the same index without removals; and
//             the longest of the queries made one after another while a 10% removal runs.
//   positions the top-20 query median and p90 on each corpus with `positions: true` and
//             without, the two run by turns on one index (each query's median of N runs).
// Usage: node bench/options.js <mode> [--reps=N]
const { CORPUS_NAMES, corpusExists, readCorpus } = require('./lib/corpus');
const { makeQueries } = require('./lib/queries');

const LIMIT = 20;

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
const sortedCopy = (values) => [...values].sort((a, b) => a - b);
const median = (values) => quantile(sortedCopy(values), 0.5);
const now = () => Number(process.hrtime.bigint()) / 1e6;
const ms = (value) => `${value.toFixed(value < 10 ? 2 : 1)} ms`;

async function loadIndex(name) {
  const { TrovekIndex } = require('..');
  const lines = readCorpus(name);
  const index = new TrovekIndex();
  await index.addCandidatesAsync(lines.map((text) => ({ text, source: name })));
  return { index, lines };
}

// The queue: 50 queries queued at once; entry `heavy` is the heavy one.
const QUEUE = 50;
const HEAVY = 39;

async function runQueue(index, queries, heavyQuery, mode) {
  const start = now();
  const pending = [];
  let controller;
  let abortedAfter;
  for (let k = 0; k < QUEUE; k++) {
    if (k !== HEAVY) {
      pending.push(index.queryAsync(queries[k], LIMIT));
    } else if (mode === 'run') {
      pending.push(index.queryAsync(heavyQuery, LIMIT, { typos: 2 }));
    } else if (mode === 'abort') {
      controller = new AbortController();
      pending.push(index.queryAsync(heavyQuery, LIMIT, { typos: 2, signal: controller.signal }).catch(() => {
        abortedAfter = now() - abortedAt;
      }));
    }
  }
  let abortedAt;
  if (controller) {
    abortedAt = now();
    controller.abort();
  }
  await Promise.all(pending);
  return { total: now() - start, abortedAfter };
}

async function abortBench(reps) {
  const { index, lines } = await loadIndex('identifiers');
  const queries = makeQueries(lines, { count: QUEUE }).map((q) => q.text);
  const heavyQuery = 'seeeeeeeeeeeeee';
  for (const mode of ['run', 'without', 'abort']) await runQueue(index, queries, heavyQuery, mode);  // warm-up
  const totals = { run: [], without: [], abort: [] };
  const settle = [];
  for (let r = 0; r < reps; r++) {
    for (const mode of ['run', 'without', 'abort']) {
      const { total, abortedAfter } = await runQueue(index, queries, heavyQuery, mode);
      totals[mode].push(total);
      if (mode === 'abort') settle.push(abortedAfter);
    }
  }
  const heavyAlone = [];
  for (let r = 0; r < reps; r++) {
    const t0 = now();
    await index.queryAsync(heavyQuery, LIMIT, { typos: 2 });
    heavyAlone.push(now() - t0);
  }
  const without = median(totals.without);
  console.log(`identifiers: ${index.len()} candidates, a queue of ${QUEUE} queries (limit ${LIMIT}), ` +
    `query ${HEAVY + 1} heavy (typos 2, ${heavyQuery.length} bytes: ${ms(median(heavyAlone))} alone); ${reps} rounds`);
  console.log(`aborted query settles ${ms(median(settle))} after abort() (max ${ms(Math.max(...settle))})`);
  console.log(`queue with the heavy query run:     ${ms(median(totals.run))}  (${(median(totals.run) / without).toFixed(2)}x the queue without it)`);
  console.log(`queue without it (49 queries):      ${ms(without)}  (max ${ms(Math.max(...totals.without))})`);
  console.log(`queue with it aborted:              ${ms(median(totals.abort))}  (${(median(totals.abort) / without).toFixed(2)}x; max ${ms(Math.max(...totals.abort))})`);
}

async function timeQueries(index, queries, reps) {
  const perQuery = [];
  for (const query of queries) {
    const runs = [];
    for (let r = 0; r < reps; r++) {
      const t0 = now();
      await index.queryAsync(query, LIMIT);
      runs.push(now() - t0);
    }
    perQuery.push(median(runs));
  }
  const sorted = sortedCopy(perQuery);
  return { median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9), max: sorted[sorted.length - 1] };
}

async function removalBench(reps) {
  const lines = readCorpus('identifiers');
  const tenth = [];
  const thousand = [];
  const removal = { tenth: [], thousand: [] };
  let removedTenth = 0;
  let candidates = 0;
  for (let r = 0; r < reps; r++) {
    const { index } = await loadIndex('identifiers');
    candidates = index.len();
    if (tenth.length === 0) {
      const texts = index.textsAt(0, candidates);
      texts.forEach((text, i) => { if (i % 10 === 0) tenth.push(text); });
      for (let i = 5; thousand.length < 1000; i += Math.floor(texts.length / 1000)) thousand.push(texts[i]);
    }
    let t0 = now();
    removedTenth = await index.removeCandidatesAsync(tenth);
    removal.tenth.push(now() - t0);
    const { index: other } = await loadIndex('identifiers');
    t0 = now();
    await other.removeCandidatesAsync(thousand);
    removal.thousand.push(now() - t0);
  }
  // Queries (limit 20, one at a time) while a removal of 10% runs: the longest of them.
  const beside = [];
  for (let r = 0; r < reps; r++) {
    const { index } = await loadIndex('identifiers');
    let done = false;
    const removing = index.removeCandidatesAsync(tenth).then(() => { done = true; });
    let longest = 0;
    let k = 0;
    while (!done) {
      const t0 = now();
      await index.queryAsync(['gebi', 'setv', 'ctx', 'mapx'][k++ % 4], LIMIT);
      longest = Math.max(longest, now() - t0);
    }
    await removing;
    beside.push({ longest, queries: k });
  }
  console.log(`identifiers: ${candidates} candidates; ${reps} rounds, each on fresh indexes`);
  console.log(`queries beside a 10% removal: longest ${ms(median(beside.map((b) => b.longest)))} (median of rounds; ` +
    `max ${ms(Math.max(...beside.map((b) => b.longest)))}), ${median(beside.map((b) => b.queries))} queries a round`);
  console.log(`remove ${removedTenth} (10%, compacted): median ${ms(median(removal.tenth))}, max ${ms(Math.max(...removal.tenth))}`);
  console.log(`remove 1000 (not compacted):      median ${ms(median(removal.thousand))}, max ${ms(Math.max(...removal.thousand))}`);
  // Queries with 1,000 removed candidates waiting, against an index that never had them.
  const { index: plain } = await loadIndex('identifiers');
  const { index: holed } = await loadIndex('identifiers');
  await holed.removeCandidatesAsync(thousand);
  await plain.removeCandidatesAsync([]);
  const queries = makeQueries(lines, { count: 60 }).map((q) => q.text);
  for (const query of queries) { await plain.queryAsync(query, LIMIT); await holed.queryAsync(query, LIMIT); }
  const a = await timeQueries(plain, queries, reps);
  const b = await timeQueries(holed, queries, reps);
  const c = await timeQueries(plain, queries, reps);
  const base = { median: Math.min(a.median, c.median), p90: Math.min(a.p90, c.p90), max: Math.min(a.max, c.max) };
  console.log(`top-20 queries, no removals:        median ${ms(base.median)}, p90 ${ms(base.p90)}, max ${ms(base.max)}`);
  console.log(`top-20 queries, 1000 removed:       median ${ms(b.median)} (${(b.median / base.median).toFixed(2)}x), ` +
    `p90 ${ms(b.p90)} (${(b.p90 / base.p90).toFixed(2)}x), max ${ms(b.max)}`);
}

async function positionsBench(reps) {
  for (const name of CORPUS_NAMES) {
    const { index, lines } = await loadIndex(name);
    const queries = makeQueries(lines, { count: 60 }).map((q) => q.text);
    const plain = [];
    const located = [];
    for (const query of queries) {
      await index.queryAsync(query, LIMIT);
      await index.queryAsync(query, LIMIT, { positions: true });
      const runs = { plain: [], located: [] };
      for (let r = 0; r < reps; r++) {
        // An unrelated query first, so that neither reads the record the other left.
        await index.queryAsync('\u0001', LIMIT);
        let t0 = now();
        await index.queryAsync(query, LIMIT);
        runs.plain.push(now() - t0);
        await index.queryAsync('\u0001', LIMIT);
        t0 = now();
        await index.queryAsync(query, LIMIT, { positions: true });
        runs.located.push(now() - t0);
      }
      plain.push(median(runs.plain));
      located.push(median(runs.located));
    }
    const a = sortedCopy(plain);
    const b = sortedCopy(located);
    const ratio = (q) => (quantile(b, q) / quantile(a, q) - 1) * 100;
    console.log(`${name.padEnd(12)} ${String(index.len()).padStart(7)} candidates: median ${ms(quantile(a, 0.5))} -> ` +
      `${ms(quantile(b, 0.5))} (${ratio(0.5) >= 0 ? '+' : ''}${ratio(0.5).toFixed(1)}%), p90 ${ms(quantile(a, 0.9))} -> ` +
      `${ms(quantile(b, 0.9))} (${ratio(0.9) >= 0 ? '+' : ''}${ratio(0.9).toFixed(1)}%)`);
  }
}

const MODES = { abort: abortBench, removal: removalBench, positions: positionsBench };

async function main() {
  const args = process.argv.slice(2);
  const mode = args.find((arg) => !arg.startsWith('--'));
  const repsArg = args.find((arg) => arg.startsWith('--reps='));
  const reps = repsArg ? Number(repsArg.slice('--reps='.length)) : 5;
  if (!MODES[mode]) {
    console.error(`usage: node bench/options.js <${Object.keys(MODES).join('|')}> [--reps=N]`);
    process.exit(2);
  }
  for (const name of CORPUS_NAMES) {
    if (!corpusExists(name)) {
      console.error(`bench/options.js: corpus ${name} not found (see bench/lib/corpus.js)`);
      process.exit(2);
    }
  }
  await MODES[mode](reps);
}

main();
