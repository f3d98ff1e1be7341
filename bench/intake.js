#!/usr/bin/env node
'use strict';
// Intake benchmark: adds each corpus in one batch to a fresh index and reports
//   script thread  time until addCandidatesAsync returns (conversion of every object)
//   worker         time from that return until the promise resolves (trim, key, dedupe, store)
//   memory         RSS growth per stored candidate, in a fresh process per corpus, from
//                  just before the call to after it settled and a full collection, with the
//                  input objects still alive (so the script heap is the same at both ends).
//                  An upper bound for the store: memory the converted batch used and freed
//                  need not return to the system.
// Usage: npm run bench:intake [-- corpus...]
const { spawnSync } = require('node:child_process');
const { CORPUS_NAMES, corpusExists, readCorpus } = require('./lib/corpus');

const mb = (bytes) => (bytes / 2 ** 20).toFixed(1);

async function measure(name) {
  const { TrovekIndex } = require('..');
  const candidates = readCorpus(name).map((text) => ({ text, source: name }));
  const count = candidates.length;
  global.gc();
  const before = process.memoryUsage();
  const index = new TrovekIndex();
  const t0 = process.hrtime.bigint();
  const promise = index.addCandidatesAsync(candidates);
  const t1 = process.hrtime.bigint();
  const added = await promise;
  const t2 = process.hrtime.bigint();
  for (let i = 0; i < 3; i++) {
    global.gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
  const after = process.memoryUsage();
  const ms = (ns) => Number(ns) / 1e6;
  const result = {
    name, count, added, stored: index.len(),
    scriptMs: ms(t1 - t0), workerMs: ms(t2 - t1),
    rssPerCandidate: (after.rss - before.rss) / added,
    externalPerCandidate: (after.external - before.external) / added,
    rssMb: after.rss - before.rss,
    inputs: candidates.length,
  };
  process.stdout.write(JSON.stringify(result));
}

function main() {
  const names = process.argv.slice(2).filter((arg) => !arg.startsWith('-'));
  if (process.argv[2] === '--child') return measure(process.argv[3]);
  const rows = [];
  for (const name of names.length ? names : CORPUS_NAMES) {
    if (!corpusExists(name)) {
      console.log(`skip ${name}: corpus not found`);
      continue;
    }
    const child = spawnSync(process.execPath, ['--expose-gc', __filename, '--child', name], { encoding: 'utf8' });
    if (child.status !== 0) throw new Error(`${name}: ${child.stderr}`);
    rows.push(JSON.parse(child.stdout));
  }
  console.log('| corpus | candidates | stored | script thread ms (cand/s) | worker ms (cand/s) | total ms | RSS MB | RSS B/cand | external B/cand |');
  console.log('|---|---:|---:|---:|---:|---:|---:|---:|---:|');
  for (const r of rows) {
    const rate = (msv) => `${msv.toFixed(1)} (${(r.count / (msv / 1000) / 1e6).toFixed(2)} M/s)`;
    console.log(`| ${r.name} | ${r.count} | ${r.stored} | ${rate(r.scriptMs)} | ${rate(r.workerMs)} | ` +
      `${(r.scriptMs + r.workerMs).toFixed(1)} | ${mb(r.rssMb)} | ${r.rssPerCandidate.toFixed(1)} | ${r.externalPerCandidate.toFixed(1)} |`);
  }
}

main();
