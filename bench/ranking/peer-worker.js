'use strict';
// One peer's ranks for one corpus's query set, computed off the main thread.
const { parentPort, workerData } = require('node:worker_threads');
const { readCorpus } = require('../lib/corpus');
const { PEERS } = require('../compare/peers');
const { LIMIT, TEXTS, rankQueries } = require('./evaluate');

async function main() {
  const { id, corpus, halves } = workerData;
  const peer = PEERS[id];
  let module;
  try {
    module = await peer.load();
  } catch (error) {
    parentPort.postMessage({ skipped: error.message.split('\n')[0] });
    return;
  }
  const index = await peer.build(module, readCorpus(corpus), LIMIT);
  const ask = async (text) => TEXTS[id](await peer.query(index, text, LIMIT));
  const result = {};
  for (const half of ['tune', 'report']) result[half] = (await rankQueries(halves[half], ask)).ranks;
  parentPort.postMessage(result);
}

main();
