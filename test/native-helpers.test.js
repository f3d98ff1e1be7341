'use strict';
// The add-on's script helpers (lib/native/) as plain JavaScript: the describer writes what
// JSON.stringify writes, cut at its limit, and a fixed text for what JSON cannot show; the
// maker makes the objects it is told to. Then what the add-on's messages make of them,
// with and without the helpers (a worker loads the add-on bare, in an environment of its
// own).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { Worker } = require('node:worker_threads');
const { describeObject, makeMatches } = require('../lib/native');
const { TrovekIndex } = require('..');
const { messageCases, messages } = require('./fixtures/bad-descriptions');

const { LIMIT, UNSHOWABLE } = describeObject;
const cut = (json) => (json.length > LIMIT ? `${json.slice(0, LIMIT)}\u2026` : json);

const cyclic = { name: 'loop' };
cyclic.self = cyclic;
const revoked = (() => { const { proxy, revoke } = Proxy.revocable({}, {}); revoke(); return proxy; })();

const showable = [
  {}, [], { a: 1, b: 'two', c: null, d: true, e: false }, [1, 'x', null, undefined, () => 1, Symbol('s')],
  { skipped: undefined, fn() {}, sym: Symbol('s'), [Symbol('key')]: 1, kept: 0 },
  { nested: { deeper: [{ x: [[]] }] } }, [, 1, , 2], // eslint-disable-line no-sparse-arrays
  { n: -0, nan: NaN, inf: -Infinity, big: 1e21, small: 5e-7, frac: 0.1 + 0.2 },
  { quote: '"\\\n\t\u0000\u001f\u2028', lone: '\ud800x\udfff', pair: '😀', key: { 'k"\n': 1 } },
  { date: new Date(0), toJSON: undefined }, { toJSON() { return { replaced: true }; } },
  { a: { toJSON(key) { return `key:${key}`; } } }, [{ toJSON(key) { return `at ${key}`; } }],
  { boxed: [Object(1), Object('s'), Object(false)] }, Object.create({ inherited: 1 }),
  { 2: 'b', 1: 'a', x: 'c' }, Object.assign(Object.create(null), { bare: 1 }),
  new Proxy({ p: 1 }, {}), new Proxy([1, 2], {}), Object.assign([1, 2], { extra: 'ignored' }),
  new Map([[1, 2]]), new Set([1]), /re/g, new Uint8Array([1, 2]), new Error('e'),
  { toJSON() { return undefined; } }, { toJSON() { return () => {}; } },
  { long: 'x'.repeat(1000) }, Array.from({ length: 300 }, (_, i) => i),
  { ['k'.repeat(500)]: 1 }, [{ deep: 'é'.repeat(400) }], ['😀'.repeat(150)],
  { get getter() { return 'read'; } },
];
if (typeof JSON.rawJSON === 'function') showable.push({ raw: JSON.rawJSON('12345678901234567890') });

// Random values of every JSON kind, a few levels deep.
function randomValue(next, depth) {
  const kind = Math.floor(next() * (depth > 3 ? 6 : 9));
  switch (kind) {
    case 0: return null;
    case 1: return next() < 0.5;
    case 2: return [0, -0, 1.5, -7, 1e300, NaN, 2 ** 53][Math.floor(next() * 7)];
    case 3:
      return String.fromCharCode(...Array.from({ length: Math.floor(next() * 8) }, () => Math.floor(next() * 0x3000)));
    case 4: return undefined;
    case 5: return 'plain';
    case 6: return Array.from({ length: Math.floor(next() * 5) }, () => randomValue(next, depth + 1));
    default: {
      const object = {};
      for (let k = Math.floor(next() * 5); k > 0; k -= 1) object[`k${Math.floor(next() * 10)}`] = randomValue(next, depth + 1);
      return object;
    }
  }
}

test('the describer writes what JSON.stringify writes, cut at its limit', () => {
  for (const value of showable) {
    assert.equal(describeObject(value), cut(JSON.stringify(value) ?? 'undefined'), JSON.stringify(value)?.slice(0, 60));
  }
  let state = 26;
  const next = () => { state = (state * 1664525 + 1013904223) >>> 0; return state / 2 ** 32; };
  for (let i = 0; i < 3000; i += 1) {
    const value = [randomValue(next, 0)];
    assert.equal(describeObject(value), cut(JSON.stringify(value)));
  }
});

test('the describer gives a fixed text for what JSON cannot show, and stops early on huge values', () => {
  const throwing = (what) => ({ get field() { throw new RangeError(what); } });
  for (const value of [cyclic, [cyclic], { big: 1n }, [Object(1n)], revoked, { inner: revoked }, throwing('getter'),
    { toJSON() { throw new EvalError('toJSON'); } },
    new Proxy({}, { ownKeys() { throw new URIError('ownKeys'); } })]) {
    assert.equal(describeObject(value), UNSHOWABLE);
  }
  // A huge value is described by its start; reading it all would take the whole array.
  let reads = 0;
  const counted = new Proxy(new Array(2_000_000).fill(7), { get(target, key) { reads += 1; return target[key]; } });
  assert.equal(describeObject(counted), cut(`[${'7,'.repeat(200)}`));
  assert.ok(reads < 1000, `${reads} reads`);
  const empty = Object.fromEntries(Array.from({ length: 100_000 }, (_, i) => [`k${i}`, undefined]));
  assert.equal(describeObject(empty), `{${'\u2026'}`);
});

test('the maker makes the objects it is told to, by definition', () => {
  const texts = ['abcdé', '😀'];
  const numbers = new Uint32Array([3, 10, 0, 2, 20, 1 | 0x80000000, 2, 30, 0]);
  const made = makeMatches(3, texts, new Uint32Array([2, 3]), numbers, ['s0', 's1']);
  assert.deepEqual(made, [
    { text: 'abc', source: 's0', score: 10, exact: false },
    { text: 'dé', source: 's1', score: 20, exact: true },
    { text: '😀', source: 's0', score: 30, exact: false },
  ]);
});

test('bad values are described in bounded messages that keep their code', async () => {
  const expected = messageCases.map(([, , message]) => ['StringExpected', message]);
  const withHelpers = messages(TrovekIndex);
  messageCases.forEach(([name], i) => assert.deepEqual(withHelpers[i], expected[i], name));
  // The bare add-on describes with the host's JSON.stringify, cut to the same bound.
  const addon = process.env.TROVEK_ADDON_PATH
    ? path.resolve(process.env.TROVEK_ADDON_PATH) : path.join(__dirname, '..', 'build', 'Release', 'trovek.node');
  const bare = await new Promise((resolve, reject) => {
    const worker = new Worker(`
      const { parentPort, workerData } = require('node:worker_threads');
      const { messages } = require(workerData.cases);
      parentPort.postMessage(messages(require(workerData.addon).TrovekIndex));`,
    { eval: true, workerData: { cases: require.resolve('./fixtures/bad-descriptions'), addon } });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  messageCases.forEach(([name], i) => assert.deepEqual(bare[i], expected[i], `bare add-on: ${name}`));
});

