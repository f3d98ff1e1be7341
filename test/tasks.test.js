'use strict';
// Background tasks: promises settle once with the body's answer, queries racing an
// addition see the index before or after it, and an index dropped while its tasks are
// pending still settles them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

const range = (n, f) => Array.from({ length: n }, (_, i) => f(i));

test('many concurrent queries on one index answer like one at a time', async () => {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(range(5000, (i) => ({ text: `item_${i}_value${i % 97}`, source: `s${i % 3}` })));
  const queries = ['iv', 'item9', 'v42', 'i_1_v', 'zz', 'value96'];
  const expected = [];
  for (const q of queries) expected.push(await index.queryAsync(q, 25));
  const results = await Promise.all(range(60, (i) => index.queryAsync(queries[i % queries.length], 25)));
  results.forEach((result, i) => assert.deepEqual(result, expected[i % queries.length]));
});

test('queries racing an addition see the index before or after it, never a mix', async () => {
  const first = range(20000, (i) => ({ text: `alpha${i}beta` }));
  const second = range(60000, (i) => ({ text: `alphaBeta${i}`, source: 'second' }));
  const query = 'ab';
  const before = new TrovekIndex();
  await before.addCandidatesAsync(first);
  const after = new TrovekIndex();
  await after.addCandidatesAsync(first);
  await after.addCandidatesAsync(second);
  const states = [await before.queryAsync(query, 50), await after.queryAsync(query, 50)];
  assert.notDeepEqual(states[0], states[1]);

  const index = new TrovekIndex();
  await index.addCandidatesAsync(first);
  const early = range(20, () => index.queryAsync(query, 50));
  const adding = index.addCandidatesAsync(second);
  const late = range(20, () => index.queryAsync(query, 50));
  const results = await Promise.all([...early, ...late]);
  assert.equal(await adding, second.length);
  for (const result of results) {
    assert.ok(states.some((state) => JSON.stringify(state) === JSON.stringify(result)), 'a mixed answer');
  }
  assert.deepEqual(await index.queryAsync(query, 50), states[1]);
});

test('additions on one index never lose or duplicate a candidate', async () => {
  const index = new TrovekIndex();
  const batches = range(8, (b) => range(2000, (i) => ({ text: `key${(b * 1000 + i) % 9000}` })));
  const counts = await Promise.all(batches.map((batch) => index.addCandidatesAsync(batch)));
  assert.equal(counts.reduce((a, b) => a + b, 0), 9000);
  assert.equal(index.len(), 9000);
});

test('an index dropped while its tasks are pending still settles every promise', { skip: !global.gc && 'needs --expose-gc' }, async () => {
  const collected = [];
  const registry = new FinalizationRegistry((name) => collected.push(name));
  const pending = [];
  for (let round = 0; round < 4; round++) {
    (() => {
      const index = new TrovekIndex();
      registry.register(index, `index ${round}`);
      pending.push(index.addCandidatesAsync(range(30000, (i) => ({ text: `drop${round}_${i}` }))));
      pending.push(index.queryAsync(`drop${round}_1`, 3));
    })();
  }
  global.gc();
  const results = await Promise.allSettled(pending);
  for (let round = 0; round < 4; round++) {
    const [added, matches] = results.slice(round * 2, round * 2 + 2);
    assert.deepEqual(added, { status: 'fulfilled', value: 30000 });
    assert.equal(matches.status, 'fulfilled');
    // The query may run before or after the addition; either way it answers.
    assert.ok(matches.value.every((m) => m.text.startsWith(`drop${round}_1`)));
  }
  for (let i = 0; i < 20 && collected.length < 4; i++) {
    global.gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.equal(collected.length, 4, 'every dropped index was collected');
});
