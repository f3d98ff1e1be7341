'use strict';
// As a person types, each query on a large index starts from what the query before it
// learned. The answers must be exactly those of a query that starts from nothing: typed one
// keystroke at a time, all at once, across an addition, and with other options between.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

const range = (n, f) => Array.from({ length: n }, (_, i) => f(i));
const words = ['get', 'Set', 'item', '_id', 'Value', 'map', 'Fb', 'foo', 'bar', 'x', 'src/', 'Sync', 'tsx'];

// Enough candidates that the index keeps a record (more than 50 000).
function candidates(count, seed, suffix = '') {
  let state = seed;
  const next = () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) >>> 8;
  return range(count, (i) => range(1 + (next() % 5), () => words[next() % words.length]).join('') + i + suffix);
}

const typed = ['getsv', 'fbsync', 'srcitemx', 'Fbar_i', 'mapvalue', 'st', 'gsi', 'xyz'];
const keystrokes = (text) => range(text.length, (i) => text.slice(0, i + 1));

// An answer that no earlier keystroke can have helped: a query for a control byte first
// leaves a record that no typed text extends.
async function fresh(index, query, limit, options) {
  await index.queryAsync('\u0001', 1);
  return index.queryAsync(query, limit, options);
}

async function twoIndexes(texts) {
  const typing = new TrovekIndex();
  const plain = new TrovekIndex();
  await typing.addCandidatesAsync(texts.map((text) => ({ text })));
  await plain.addCandidatesAsync(texts.map((text) => ({ text })));
  return { typing, plain };
}

test('typing one keystroke at a time answers as a query from nothing', async () => {
  const { typing, plain } = await twoIndexes(candidates(80000, 7));
  const limits = [1, 20, 300];
  for (const [t, text] of typed.entries()) {
    for (const [k, query] of keystrokes(text).entries()) {
      const limit = limits[(t + k) % limits.length];
      assert.deepEqual(await typing.queryAsync(query, limit), await fresh(plain, query, limit), `${query} ${limit}`);
    }
  }
});

test('keystrokes sent all at once answer as queries from nothing', async () => {
  const { typing, plain } = await twoIndexes(candidates(80000, 8));
  const queries = typed.flatMap(keystrokes);
  const answers = await Promise.all(queries.map((query) => typing.queryAsync(query, 20)));
  for (const [i, query] of queries.entries()) assert.deepEqual(answers[i], await fresh(plain, query, 20), query);
});

test('an addition between keystrokes is seen by the next one', async () => {
  const first = candidates(80000, 9);
  // The next keystroke's text itself, which it ranks first.
  const added = ['fbsync', 'fb_sync_b'];
  const { typing, plain } = await twoIndexes(first);
  await typing.queryAsync('fb', 20);
  await typing.queryAsync('fbsyn', 20);
  await typing.addCandidatesAsync(added.map((text) => ({ text })));
  await plain.addCandidatesAsync(added.map((text) => ({ text })));
  const answer = await typing.queryAsync('fbsync', 20);
  assert.deepEqual(answer, await fresh(plain, 'fbsync', 20));
  assert.equal(answer[0].text, 'fbsync');
  assert.equal(answer[0].exact, true);
});

test('a keystroke with a typo budget after one without answers as from nothing', async () => {
  const { typing, plain } = await twoIndexes(candidates(80000, 10));
  for (const query of keystrokes('getsvx')) {
    const options = query.length % 2 === 0 ? { typos: 1 } : undefined;
    assert.deepEqual(await typing.queryAsync(query, 20, options), await fresh(plain, query, 20, options), query);
  }
});

// Each keystroke's search starts its score bar from the answer of the one before, scored
// again with the new needle: a bar set from those scores one too high, or counting an entry
// twice, drops entries of the answer. Same limit along a chain, so that the bar fills.
const corpusFile = require('node:path').resolve(__dirname, '..', '..', 'shared', 'corpus', 'paths.txt');
const corpusPaths = () => {
  const lines = require('node:fs').readFileSync(corpusFile, 'utf8').split('\n').filter(Boolean);
  // Two copies under different roots: past the size that keeps a record, with many ties.
  return [...lines.map((line) => `a/${line}`), ...lines.map((line) => `b/${line}`)];
};
const seededChains = [
  { input: 'random', texts: () => candidates(80000, 11), chains: ['getsv', 'fbsync', 'mapvalue', 'gsi'] },
  { input: 'paths', texts: corpusPaths, chains: ['srcindex', 'libtest', 'docsmd', 'abtsx'] },
];
const seededOptions = [
  [1, undefined],
  [5, { tiebreak: 'length' }],
  [20, undefined],
  [20, { tiebreak: 'length' }],
  [20, { scheme: 'path' }],
  [64, { scheme: 'smart' }],
  [20, { typos: 1 }],
];

for (const { input, texts, chains } of seededChains) {
  const skip = input === 'paths' && !require('node:fs').existsSync(corpusFile) && `no corpus at ${corpusFile}`;
  test(`typing chains on ${input} input answer as from nothing at every limit and tiebreak`, { skip }, async () => {
    const { typing, plain } = await twoIndexes(texts());
    for (const [limit, options] of seededOptions) {
      for (const text of chains) {
        for (const query of keystrokes(text)) {
          const label = `${query} ${limit} ${JSON.stringify(options)}`;
          const typed = await typing.queryAsync(query, limit, options);
          assert.deepEqual(typed, await fresh(plain, query, limit, options), label);
        }
      }
    }
  });
}
