'use strict';
// A large index is searched by several workers on worker threads at once; the answers must be
// exactly those of one pass. Padding candidates without letters never match a letter
// query, so an index with padding (large: split) and one without (small: one pass)
// must answer alike, ties included.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

const range = (n, f) => Array.from({ length: n }, (_, i) => f(i));
const words = ['get', 'Set', 'item', '_id', 'Value', 'map', 'Fb', 'foo', 'bar', 'x'];

function candidates(count, seed) {
  let state = seed;
  const next = () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) >>> 8;
  return range(count, (i) => range(1 + (next() % 4), () => words[next() % words.length]).join('') + i);
}

// Text bytes above which a query is split (two workers of the minimum size).
const MIN_WORKER_BYTES = 64 * 1024;
const SPLIT_BYTES = 2 * MIN_WORKER_BYTES;
const textBytes = (texts) => texts.reduce((sum, t) => sum + Buffer.byteLength(typeof t === 'string' ? t : t.text), 0);

const padding = (i) => `${String(i).padStart(8, '0')}-0123456789-${i % 997}`;
const queries = ['g', 'fb', 'setv', 'item_id', 'mapx', 'Fb', 'foo', 'gsi', 'zz', 'xbar'];

test('a split query answers exactly like one pass', async () => {
  const texts = candidates(3000, 1);
  const small = new TrovekIndex();
  await small.addCandidatesAsync(texts.map((text) => ({ text, source: 'real' })));
  const large = new TrovekIndex();
  // Several times the text, the real candidates spread through it.
  assert.ok(textBytes(texts) < MIN_WORKER_BYTES);
  const mixed = [];
  texts.forEach((text, i) => {
    mixed.push({ text, source: 'real' });
    for (let p = 0; p < 5; p++) mixed.push({ text: padding(i * 5 + p), source: 'pad' });
  });
  assert.equal(await large.addCandidatesAsync(mixed), small.len() + texts.length * 5);
  assert.ok(textBytes(mixed) > 2 * SPLIT_BYTES);
  for (const query of queries) {
    for (const limit of [1, 20, 500, 4294967295]) {
      assert.deepEqual(await large.queryAsync(query, limit), await small.queryAsync(query, limit), `${query} ${limit}`);
    }
  }
});

test('split queries racing an addition see the index before or after it', async () => {
  const first = candidates(120000, 2).map((text) => ({ text }));
  assert.ok(textBytes(first) > SPLIT_BYTES);
  const second = candidates(60000, 3).map((text) => ({ text: `${text}Q`, source: 'second' }));
  const query = 'fbq';
  const before = new TrovekIndex();
  await before.addCandidatesAsync(first);
  const after = new TrovekIndex();
  await after.addCandidatesAsync(first);
  await after.addCandidatesAsync(second);
  const states = [await before.queryAsync(query, 30), await after.queryAsync(query, 30)].map((s) => JSON.stringify(s));
  assert.notEqual(states[0], states[1]);

  const index = new TrovekIndex();
  await index.addCandidatesAsync(first);
  const early = range(15, () => index.queryAsync(query, 30));
  const adding = index.addCandidatesAsync(second);
  const late = range(15, () => index.queryAsync(query, 30));
  for (const result of await Promise.all([...early, ...late])) assert.ok(states.includes(JSON.stringify(result)));
  await adding;
  assert.equal(JSON.stringify(await index.queryAsync(query, 30)), states[1]);
});

test('a split query refuses an overlong needle like one pass', async () => {
  const index = new TrovekIndex();
  const texts = range(200000, (i) => padding(i));
  assert.ok(textBytes(texts) > SPLIT_BYTES);
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  await assert.rejects(index.queryAsync('a'.repeat(3276), 5), {
    code: 'GenericFailure', message: 'needle too long and could overflow the u16 score: 3276 > 3275',
  });
  assert.deepEqual(await index.queryAsync('   ', 5), []);
  assert.deepEqual(await index.queryAsync('0001', 0), []);
  assert.equal((await index.queryAsync('00000001', 3)).length, 3);
});

test('split queries of a dropped index still settle', { skip: !global.gc && 'needs --expose-gc' }, async () => {
  const texts = candidates(150000, 4);
  assert.ok(textBytes(texts) > SPLIT_BYTES);
  const expected = await (async () => {
    const index = new TrovekIndex();
    await index.addCandidatesAsync(texts.map((text) => ({ text })));
    return index.queryAsync('gsv', 10);
  })();
  const pending = await (async () => {
    const index = new TrovekIndex();
    await index.addCandidatesAsync(texts.map((text) => ({ text })));
    return range(8, () => index.queryAsync('gsv', 10));
  })();
  global.gc();
  for (const result of await Promise.all(pending)) assert.deepEqual(result, expected);
});
