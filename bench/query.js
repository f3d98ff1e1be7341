#!/usr/bin/env node
'use strict';
// Query benchmark: for each corpus, add it to a fresh index, then time a fixed set of
// realistic completion queries (bench/lib/queries.js: prefixes, initials, ordered
// subsequences, one in six with a typo; 1 to 7 bytes; fixed seed) with limit 20, one at
// a time, each timed as the round trip of its promise.
//
// How the time splits: the same queries with limit 0 make the same round trip (argument
// conversion, work item, worker hop, promise) but return before the lock and the matcher,
// so that median is the fixed cost; a needle that no candidate holds (a control byte)
// takes the lock and walks every candidate's byte signature but scores nothing. Whatever
// exceeds the fixed cost is the lock, the matcher and the copy of 20 results.
// Usage: npm run bench:query [-- corpus...] [--reps=N]
const { spawnSync } = require('node:child_process');
const { CORPUS_NAMES, corpusExists, readCorpus } = require('./lib/corpus');
const { makeQueries } = require('./lib/queries');

const LIMIT = 20;
const QUERY_COUNT = 60;

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const median = (values) => quantile([...values].sort((a, b) => a - b), 0.5);

async function timeOnce(index, query, limit) {
  const t0 = process.hrtime.bigint();
  await index.queryAsync(query, limit);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// Per query the median of `reps` runs; then the median and p90 over queries.
async function timeSet(index, queries, limit, reps) {
  const perQuery = [];
  for (const query of queries) {
    const runs = [];
    for (let r = 0; r < reps; r++) runs.push(await timeOnce(index, query, limit));
    perQuery.push(median(runs));
  }
  const sorted = perQuery.sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9) };
}

async function measure(name, reps) {
  const { TrovekIndex } = require('..');
  const lines = readCorpus(name);
  const index = new TrovekIndex();
  await index.addCandidatesAsync(lines.map((text) => ({ text, source: name })));
  const queries = makeQueries(lines, { count: QUERY_COUNT }).map((q) => q.text);
  for (const query of queries) await index.queryAsync(query, LIMIT);  // warm-up
  const full = await timeSet(index, queries, LIMIT, reps);
  const roundTrip = await timeSet(index, queries, 0, reps);
  const noMatch = await timeSet(index, ['\u0001'], LIMIT, reps * 5);
  process.stdout.write(JSON.stringify({
    name, candidates: index.len(), queries: queries.length, full, roundTrip, noMatch,
  }));
}

function main() {
  const args = process.argv.slice(2);
  if (args[0] === '--child') return measure(args[1], Number(args[2]));
  const reps = Number((args.find((a) => a.startsWith('--reps=')) ?? '--reps=5').slice(7));
  const names = args.filter((a) => !a.startsWith('-'));
  const rows = [];
  for (const name of names.length ? names : CORPUS_NAMES) {
    if (!corpusExists(name)) {
      console.log(`skip ${name}: corpus not found`);
      continue;
    }
    const child = spawnSync(process.execPath, [__filename, '--child', name, String(reps)], { encoding: 'utf8' });
    if (child.status !== 0) throw new Error(`${name}: ${child.stderr}`);
    rows.push(JSON.parse(child.stdout));
  }
  const f = (ms) => ms.toFixed(3);
  console.log(`limit ${LIMIT}, ${QUERY_COUNT} queries, median of ${reps} runs each`);
  console.log('| corpus | candidates | median ms | p90 ms | round trip ms (limit 0) | lock + signature walk ms (no match) | lock + matcher + copy ms (median − round trip) |');
  console.log('|---|---:|---:|---:|---:|---:|---:|');
  for (const r of rows) {
    console.log(`| ${r.name} | ${r.candidates} | ${f(r.full.median)} | ${f(r.full.p90)} | ${f(r.roundTrip.median)} | ` +
      `${f(r.noMatch.median)} | ${f(r.full.median - r.roundTrip.median)} |`);
  }
}

main();
