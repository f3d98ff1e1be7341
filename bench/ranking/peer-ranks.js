'use strict';
// The peers' ranks for a query set, each peer in its own worker thread, kept in
// bench/results/ (git-ignored) under a key of the peer's version, the corpus bytes and
// the queries: a peer's answers do not change when trovek does, and the slowest peer
// takes minutes per corpus.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { corpusFile } = require('../lib/corpus');

const root = path.resolve(__dirname, '..', '..');
const cacheDir = path.join(root, 'bench', 'results', 'ranking');

const VERSION_FILES = {
  'fzy.js': 'node_modules/fzy.js/package.json',
  fzf: 'node_modules/fzf/package.json',
  fuzzysort: 'node_modules/fuzzysort/package.json',
  'fuzzy-native': 'bench/peers/node_modules/@pulsar-edit/fuzzy-native/package.json',
};

function peerVersion(id) {
  try {
    return JSON.parse(fs.readFileSync(path.join(root, VERSION_FILES[id]), 'utf8')).version;
  } catch {
    return 'unknown';
  }
}

function cacheFile(id, corpus, halves) {
  const hash = crypto.createHash('sha256');
  hash.update(`${id}@${peerVersion(id)}\n`);
  hash.update(fs.readFileSync(corpusFile(corpus)));
  for (const half of ['tune', 'report']) for (const q of halves[half]) hash.update(`${half}\t${q.text}\t${q.from}\n`);
  return path.join(cacheDir, `${corpus}-${id}-${hash.digest('hex').slice(0, 16)}.json`);
}

function runWorker(id, corpus, halves) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(path.join(__dirname, 'peer-worker.js'), { workerData: { id, corpus, halves } });
    worker.once('message', resolve);
    worker.once('error', reject);
    worker.once('exit', (code) => {
      if (code !== 0) reject(new Error(`${id} worker exited with ${code}`));
    });
  });
}

// Resolves to { [id]: { tune: ranks, report: ranks } | { skipped: reason } }.
async function peerRanks(ids, corpus, halves) {
  const entries = await Promise.all(ids.map(async (id) => {
    const file = cacheFile(id, corpus, halves);
    if (fs.existsSync(file)) return [id, JSON.parse(fs.readFileSync(file, 'utf8'))];
    const ranks = await runWorker(id, corpus, halves);
    if (ranks.skipped === undefined) {
      fs.mkdirSync(cacheDir, { recursive: true });
      fs.writeFileSync(file, JSON.stringify(ranks));
    }
    return [id, ranks];
  }));
  return Object.fromEntries(entries);
}

module.exports = { peerRanks };
