#!/usr/bin/env node
'use strict';
// What the query options and removal cost, on the shared corpora:
//   abort     a queue of 50 queries (limit 20) on the identifiers, query 40 of them a heavy
//             one (two typos, a long needle) that is aborted right after it was queued:
//             how soon its promise settles, and how long the queue takes with it aborted,
//             without it (49 queries) and with it run (nothing aborted).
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

const MODES = { abort: abortBench };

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
