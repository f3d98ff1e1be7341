'use strict';
// queryAsync builds its result objects with a script function by default and object by
// object through Node-API when TROVEK_RESULTS=native. The two must give the same objects:
// the same texts (however many UTF-16 units each byte sequence makes), sources, scores
// and exact flags, the same property order and attributes, in the same order, also for
// answers that take several chunks. Each path runs in a child process (TROVEK_RESULTS is
// read at load) and the answers compare.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runInChild } = require('./fixtures/child-run');

const CHILD = 'TROVEK_RESULT_SCENARIOS';

const many = (count, make) => Array.from({ length: count }, (_, i) => make(i));

const scenarios = {
  unicode: {
    candidates: ['naïve café', 'NAÏVE', '𝒳 and 😀 emoji', 'e\u0301 combined', '日本語テキスト', 'plain ascii', 'Ωmega'],
    queries: [['a', 100], ['naïve', 100], ['😀', 10], ['日本', 10], ['e', 3]],
  },
  // More distinct sources than the maker remembers at once, interleaved.
  sources: {
    candidates: many(300, (i) => ({ text: `item${i}`, source: `source ${i % 23}` })),
    queries: [['item', 300], ['item1', 50], ['item29', 20]],
  },
  // More matches and more text bytes than one chunk holds.
  chunks: {
    candidates: [
      ...many(9000, (i) => `candidate_${i}_é`),
      ...many(700, (i) => `long${i}/${'x'.repeat(2000)}😀`),
    ],
    queries: [['c', 4294967295], ['long', 4294967295], ['candidate_1', 4096]],
  },
  exact: {
    candidates: [{ text: 'Foo', source: 'a' }, { text: 'foobar', source: 'b' }, { text: 'xfoo' }],
    queries: [['foo', 10], ['FOO', 10], ['  foo ', 10], ['zzz', 10]],
  },
  // Each match's positions array too, over texts of every UTF-16 width and several chunks;
  // also for a query of several terms and one with typos.
  positions: {
    candidates: [
      'naïve café', '𝒳 and 😀 emoji', '日本語テキスト', 'get_element_by_id', 'GetElementById',
      ...many(5000, (i) => `candidate_${i}_é`),
    ],
    queries: [['a', 100], ['😀', 10], ['gebi', 10], ['c', 4294967295], ['cand 12', 50, { syntax: 'terms' }],
      ['gteelem', 10, { typos: 1 }]].map(([query, limit, options]) => [query, limit, { ...options, positions: true }]),
  },
};

function describe(matches) {
  return matches.map((m) => ({
    descriptors: Object.getOwnPropertyDescriptors(m), keys: Object.keys(m),
    proto: Object.getPrototypeOf(m) === Object.prototype,
    positions: m.positions === undefined ? undefined
      : {
        isArray: Array.isArray(m.positions),
        proto: Object.getPrototypeOf(m.positions) === Array.prototype,
        keys: Object.keys(m.positions),
      },
  }));
}

async function answers() {
  // Which path ran: the maker module, wrapped before the add-on is loaded, counts its calls.
  const makerFile = require.resolve('../lib/native/make-matches');
  const maker = require(makerFile);
  let makerCalls = 0;
  require.cache[makerFile].exports = function makeMatches(...args) { makerCalls += 1; return maker(...args); };
  const { TrovekIndex } = require('..');
  const all = {};
  for (const [name, { candidates, queries }] of Object.entries(scenarios)) {
    const index = new TrovekIndex();
    await index.addCandidatesAsync(candidates.map((c) => (typeof c === 'string' ? { text: c } : c)));
    all[name] = [];
    for (const [query, limit, options] of queries) {
      const matches = await index.queryAsync(query, limit, options);
      all[name].push({
        query, limit, isArray: Array.isArray(matches), length: matches.length, objects: describe(matches),
      });
    }
  }
  // Setters on the prototypes see nothing: the answer's elements and fields are defined.
  const index = new TrovekIndex();
  await index.addCandidatesAsync([{ text: 'x1' }, { text: 'x2', source: 's' }, { text: 'x3' }]);
  const seen = [];
  const trap = (name) => ({ set(_value) { seen.push(name); }, get() { return `inherited ${name}`; }, configurable: true });
  for (const key of ['0', '1', '2']) Object.defineProperty(Array.prototype, key, trap(`[${key}]`));
  for (const key of ['text', 'source', 'score', 'exact']) Object.defineProperty(Object.prototype, key, trap(key));
  let trapped;
  let trappedPositions;
  try {
    trapped = await index.queryAsync('x', 10);
    trappedPositions = await index.queryAsync('x', 10, { positions: true });
  } finally {
    for (const key of ['0', '1', '2']) delete Array.prototype[key];
    for (const key of ['text', 'source', 'score', 'exact']) delete Object.prototype[key];
  }
  all.trapped = {
    seen, answer: trapped.map((m) => Object.getOwnPropertyDescriptors(m)), own: Object.keys(trapped),
    positions: trappedPositions.map((m) => Object.getOwnPropertyDescriptors(m.positions)),
  };
  all.maker = makerCalls > 0;
  return all;
}

const runChild = (results) => runInChild(__filename, CHILD, 'TROVEK_RESULTS', results);

if (process.env[CHILD]) {
  answers().then((all) => process.stdout.write(JSON.stringify(all)));
} else {
  test('the script-made and the Node-API-made results are the same objects', async (t) => {
    const made = runChild(undefined);
    const native = runChild('native');
    assert.equal(native.maker, false, 'TROVEK_RESULTS=native takes the Node-API path');
    if (!process.versions.bun && !globalThis.Deno) assert.equal(made.maker, true, 'Node runs the maker');
    for (const name of Object.keys(scenarios)) {
      await t.test(name, () => {
        assert.deepEqual(made[name], native[name]);
        assert.ok(made[name].some((answer) => answer.length > 0));
      });
    }
    await t.test('setters on the prototypes neither fire nor swallow results', () => {
      for (const answer of [made.trapped, native.trapped]) {
        assert.deepEqual(answer.seen, []);
        assert.deepEqual(answer.own, ['0', '1', '2']);
        assert.deepEqual(answer.answer.map((m) => m.text.value), ['x1', 'x2', 'x3']);
      }
      assert.deepEqual(made.trapped, native.trapped);
    });
    // The chunked answers really are longer than a chunk.
    assert.ok(made.chunks[0].length > 4096 && made.chunks[1].length === 700);
  });
}
