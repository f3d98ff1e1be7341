#!/usr/bin/env node
'use strict';
// Several-term queries against the single needle of the same bytes: for each corpus, a
// fixed set of queries (fixed seed), each made from one candidate of at least 12 bytes
// by cutting 2 or 3 words of 2 to 4 bytes from its start, middle and end. The single
// needle is the words joined in order; the several-term query is the same words in a
// shuffled order, joined by spaces, asked with { syntax: 'terms' }, and, for the
// extended syntax, the same words with the first one quoted (a substring). Limit 20, one
// query at a time, each timed as the round trip of its promise; per query the median of
// the runs, then the median, p90 and max over queries, and the ratio of each to the
// single needle's in the same run.
// Usage: npm run bench:terms [-- corpus...] [--reps=N]
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const { CORPUS_NAMES, corpusExists, readCorpus } = require('./lib/corpus');

const LIMIT = 20;
const QUERY_COUNT = 60;

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function makeQueries(lines, termCount, seed) {
  let state = seed >>> 0;
  const next = () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) >>> 8;
  const long = lines.filter((line) => line.length >= 12 && !line.includes(' '));
  const queries = [];
  while (queries.length < QUERY_COUNT) {
    const source = long[next() % long.length];
    const part = Math.floor(source.length / termCount);
    const words = [];
    for (let t = 0; t < termCount; t++) {
      const length = 2 + (next() % 3);
      const at = t * part + (next() % Math.max(1, part - length));
      words.push(source.slice(at, at + length));
    }
    const shuffled = [...words];
    for (let k = shuffled.length - 1; k > 0; k--) {
      const j = next() % (k + 1);
      [shuffled[k], shuffled[j]] = [shuffled[j], shuffled[k]];
    }
    queries.push({ single: words.join(''), terms: shuffled.join(' '), extended: `'${shuffled.join(' ')}` });
  }
  return queries;
}

async function timeOnce(index, query, options) {
  const t0 = process.hrtime.bigint();
  await index.queryAsync(query, LIMIT, options);
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

function summarize(perQuery) {
  const sorted = [...perQuery].sort((a, b) => a - b);
  return { median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9), max: sorted[sorted.length - 1] };
}

async function measure(name, reps) {
  const { TrovekIndex } = require('..');
  const lines = readCorpus(name);
  const index = new TrovekIndex();
  await index.addCandidatesAsync(lines.map((text) => ({ text, source: name })));
  const rows = [];
  for (const termCount of [2, 3]) {
    const queries = makeQueries(lines, termCount, 27 + termCount);
    const kinds = [
      ['single', (q) => [q.single, undefined]],
      ['terms', (q) => [q.terms, { syntax: 'terms' }]],
      ['extended', (q) => [q.extended, { syntax: 'extended' }]],
    ];
    for (const q of queries) {
      for (const [, ask] of kinds) await timeOnce(index, ...ask(q));  // warm-up
    }
    const times = Object.fromEntries(kinds.map(([kind]) => [kind, []]));
    for (const q of queries) {
      // The kinds take turns within each query, so that a burst of load hits them alike.
      const runs = Object.fromEntries(kinds.map(([kind]) => [kind, []]));
      for (let r = 0; r < reps; r++) {
        for (const [kind, ask] of kinds) runs[kind].push(await timeOnce(index, ...ask(q)));
      }
      for (const [kind] of kinds) times[kind].push(summarize(runs[kind]).median);
    }
    rows.push({ termCount, ...Object.fromEntries(kinds.map(([kind]) => [kind, summarize(times[kind])])) });
  }
  process.stdout.write(JSON.stringify({ name, candidates: index.len(), rows }));
}

function main() {
  const args = process.argv.slice(2);
  if (args[0] === '--child') return measure(args[1], Number(args[2]));
  const reps = Number((args.find((a) => a.startsWith('--reps=')) ?? '--reps=5').slice(7));
  const names = args.filter((a) => !a.startsWith('-'));
  const results = [];
  for (const name of names.length ? names : CORPUS_NAMES) {
    if (!corpusExists(name)) {
      console.log(`skip ${name}: corpus not found`);
      continue;
    }
    const child = spawnSync(process.execPath, [__filename, '--child', name, String(reps)], { encoding: 'utf8' });
    if (child.status !== 0) throw new Error(`${name}: ${child.stderr}`);
    results.push(JSON.parse(child.stdout));
  }
  const f = (ms) => ms.toFixed(3);
  const ratio = (a, b) => `${(a / b).toFixed(2)}×`;
  console.log(`limit ${LIMIT}, ${QUERY_COUNT} queries per row, median of ${reps} runs each; ratios to the single needle; ` +
    `Node ${process.version}, ${os.availableParallelism?.() ?? os.cpus().length} threads, load average ${os.loadavg()[0].toFixed(1)} at the end`);
  console.log('');
  console.log('| corpus | terms | single median / p90 / max ms | terms median / p90 / max ms | ratio median / p90 | extended median / p90 ms | ratio median / p90 |');
  console.log('|---|---:|---:|---:|---:|---:|---:|');
  for (const { name, rows } of results) {
    for (const r of rows) {
      console.log(`| ${name} | ${r.termCount} | ${f(r.single.median)} / ${f(r.single.p90)} / ${f(r.single.max)} | ` +
        `${f(r.terms.median)} / ${f(r.terms.p90)} / ${f(r.terms.max)} | ` +
        `${ratio(r.terms.median, r.single.median)} / ${ratio(r.terms.p90, r.single.p90)} | ` +
        `${f(r.extended.median)} / ${f(r.extended.p90)} | ` +
        `${ratio(r.extended.median, r.single.median)} / ${ratio(r.extended.p90, r.single.p90)} |`);
    }
  }
}

main();
