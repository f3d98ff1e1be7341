#!/usr/bin/env node
// Searches the score weights on the tune half of the ranking queries: writes the queries
// of both halves to bench/results/ranking/queries.tsv, builds the search tool
// (matcher/tools/ranking_tune.cpp) in build-tune/, and runs it. The set is five times the
// benchmark's: its queries come first in the same order, so the benchmark's report half
// stays out of the tune half while the search sees more queries. Any further arguments go
// to the tool, e.g.
//   node bench/ranking/tune.js --corpus identifiers,npm-packages
//   node bench/ranking/tune.js --corpus paths --weights 12,6,5,1,12,4,4,8,4 --evaluate
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { CORPUS_NAMES, corpusDir, corpusExists, readCorpus } = require('../lib/corpus');
const { makeRankingQueries, DEFAULT_COUNT } = require('./queries');

const root = path.resolve(__dirname, '..', '..');
const outDir = path.join(root, 'bench', 'results', 'ranking');
const buildDir = path.join(root, 'build-tune');

function writeQueries(file) {
  const rows = [];
  for (const corpus of CORPUS_NAMES.filter(corpusExists)) {
    const halves = makeRankingQueries(readCorpus(corpus), { paths: corpus === 'paths', count: 5 * DEFAULT_COUNT });
    for (const half of ['tune', 'report']) {
      for (const q of halves[half]) rows.push([corpus, q.text, q.from, half].join('\t'));
    }
  }
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `${rows.join('\n')}\n`);
}

function run(cmd, args, env = process.env) {
  const result = spawnSync(cmd, args, { cwd: root, stdio: 'inherit', env });
  if (result.status !== 0) process.exit(result.status ?? 1);
}

const queries = path.join(outDir, 'queries.tsv');
writeQueries(queries);
run(process.execPath, [path.join(root, 'scripts', 'build.js'), '--tools'], { ...process.env, TROVEK_BUILD_DIR: buildDir });
run(path.join(buildDir, 'matcher', 'trovek_ranking_tune'), [queries, corpusDir(), ...process.argv.slice(2)]);
