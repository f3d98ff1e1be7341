'use strict';
// One query does not hold the host's worker pool: a long one runs in turns, so file system
// work queued beside it gets a thread before the query ends. With a pool of one thread
// the order shows it without any clock: the fs.stat issued after a hostile query answers
// before the query does. Runs in a child process, whose pool size is set at its start.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runInChild } = require('./fixtures/child-run');

const CHILD = 'TROVEK_POOL_TURNS';

async function order() {
  const fs = require('node:fs');
  const { TrovekIndex } = require('..');
  let state = 7;
  const next = () => { state = (state * 1664525 + 1013904223) >>> 0; return state; };
  // Each text holds the query in order with one letter put in, so that no filter can drop
  // it and every one is aligned in full.
  const query = 'abcdefghij'.repeat(52).slice(0, 511);
  const texts = Array.from({ length: 3000 }, () => {
    const at = next() % 512;
    return { text: query.slice(0, at) + 'abcdefghij'[next() % 10] + query.slice(at) };
  });
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts);
  const expected = await index.queryAsync(query, 5);
  const events = [];
  const querying = index.queryAsync(query, 5).then((matches) => { events.push('query'); return matches; });
  const statting = new Promise((resolve) => fs.stat(__filename, () => { events.push('stat'); resolve(); }));
  const [matches] = await Promise.all([querying, statting]);
  return { events, same: JSON.stringify(matches) === JSON.stringify(expected) };
}

if (process.env[CHILD]) {
  order().then((result) => process.stdout.write(JSON.stringify(result)));
} else {
  test('an fs.stat beside a long query gets the only pool thread before the query ends', () => {
    const result = runInChild(__filename, CHILD, 'UV_THREADPOOL_SIZE', '1');
    assert.deepEqual(result, { events: ['stat', 'query'], same: true });
  });
}
