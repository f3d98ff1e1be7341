#!/usr/bin/env node
// Child process of the benchmark: builds one engine's index over one corpus in a fresh
// process and prints what it added to the process's memory as one JSON line. A fresh
// process is the only place where RSS is not muddied by pages other engines freed.
//   node bench/compare/probe-memory.js <engine> <corpus>
'use strict';
const { PEERS } = require('./peers');
const { readCorpus } = require('../lib/corpus');
const { settle, memorySnapshot } = require('./measure');

async function main() {
  const [id, corpusName] = process.argv.slice(2);
  const peer = PEERS[id];
  if (!peer) throw new Error(`unknown engine ${id}`);
  const module = await peer.load();
  const lines = readCorpus(corpusName);
  settle();
  const before = memorySnapshot();
  const index = await peer.build(module, lines, 20);
  settle();
  const after = memorySnapshot();
  const stored = typeof index.len === 'function' ? index.len() : lines.length;
  process.stdout.write(`${JSON.stringify({
    engine: id,
    corpus: corpusName,
    lines: lines.length,
    stored,
    rssBytes: after.rss - before.rss,
    heapExternalBytes: after.heapExternal - before.heapExternal,
  })}\n`);
}

main().catch((error) => {
  process.stderr.write(`${error.message}\n`);
  process.exit(1);
});
