'use strict';
// removeCandidatesAsync: candidates leave by key (trimmed, lower-cased), len() drops, no
// later query returns them, adding one again puts it at the end; bad input throws at once;
// and removals running beside additions and queries leave answers that some order of the
// calls explains, checked against fresh indexes built from a list kept by hand.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

async function indexOf(texts) {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  return index;
}

const texts = (matches) => matches.map((m) => m.text);

test('removal by key: the count, len(), queries and textsAt', async (t) => {
  const cases = [
    ['one text', ['fooBar', 'foo_bar', 'fb'], ['fb'], 1, ['fooBar', 'foo_bar']],
    ['another case and blanks', ['fooBar', 'foo_bar', 'fb'], ['  FOOBAR\n'], 1, ['foo_bar', 'fb']],
    ['a key twice, one unknown', ['fooBar', 'fb'], ['fb', 'FB', 'zzz'], 1, ['fooBar']],
    ['every one', ['a', 'b', 'c'], ['c', 'b', 'a'], 3, []],
    ['blank and empty texts', ['a', 'b'], ['', '   '], 0, ['a', 'b']],
    ['a Unicode key', ['STRASSE', 'Ωmega'], ['strasse', 'ωMEGA'], 2, []],
    ['nothing', ['a'], [], 0, ['a']],
  ];
  for (const [name, added, removed, count, left] of cases) {
    await t.test(name, async () => {
      const index = await indexOf(added);
      assert.equal(await index.removeCandidatesAsync(removed), count);
      assert.equal(index.len(), left.length);
      assert.deepEqual(index.textsAt(0, 100), left);
      for (const text of added) {
        const answer = texts(await index.queryAsync(text, 100));
        assert.equal(answer.includes(text), left.includes(text), text);
      }
    });
  }
});

test('a removed text added again comes back at the end, as given now', async () => {
  // Equal scores are ordered by index, so the re-added one moves behind its twin.
  const index = await indexOf(['ab1', 'ab2', 'ab3']);
  const before = await index.queryAsync('ab', 10);
  assert.deepEqual(texts(before), ['ab1', 'ab2', 'ab3']);
  assert.equal(await index.removeCandidatesAsync(['AB1']), 1);
  assert.equal(await index.addCandidatesAsync([{ text: 'Ab1', source: 'again' }]), 1);
  assert.deepEqual(index.textsAt(0, 10), ['ab2', 'ab3', 'Ab1']);
  const after = await index.queryAsync('ab', 10);
  assert.deepEqual(after.map((m) => [m.text, m.source]), [['ab2', 'unknown'], ['ab3', 'unknown'], ['Ab1', 'again']]);
  assert.equal(await index.addCandidatesAsync([{ text: 'ab1' }]), 0);  // its key is back
});

test('lines added as given have no key and stay', async () => {
  const index = new TrovekIndex();
  await index.addLinesAsync(Buffer.from('same\nother\n'), { asGiven: true });
  await index.addCandidatesAsync([{ text: 'Same' }]);
  assert.equal(await index.removeCandidatesAsync(['same', 'other']), 1);
  assert.deepEqual(index.textsAt(0, 10), ['same', 'other']);
});

test('bad input throws at once and removes nothing', async (t) => {
  const index = await indexOf(['a', 'b']);
  const cases = [
    ['undefined', undefined, 'ArrayExpected'],
    ['a string', 'a', 'ArrayExpected'],
    ['an object', { 0: 'a', length: 1 }, 'ArrayExpected'],
    ['a number element', ['a', 1], 'StringExpected', /index `1`/],
    ['a null element', [null], 'StringExpected', /index `0`/],
    ['a hole', ['a', , 'b'], 'StringExpected', /Undefined.*index `1`/],  // eslint-disable-line no-sparse-arrays
    ['a candidate object', [{ text: 'a' }], 'StringExpected', /index `0`/],
  ];
  for (const [name, value, code, message] of cases) {
    await t.test(name, () => {
      let returned;
      assert.throws(() => { returned = index.removeCandidatesAsync(value); },
        (error) => error.code === code && (message === undefined || message.test(error.message)));
      assert.equal(returned, undefined);
    });
  }
  assert.equal(index.len(), 2);
  assert.deepEqual(index.textsAt(0, 10), ['a', 'b']);
});

// --- concurrent removals, additions and queries against a list kept by hand ---

function random(seed) {
  let state = seed;
  return () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32;
}

const SYLLABLES = ['get', 'set', 'Item', 'val', 'map', 'Foo', 'bar', 'id', 'Node', 'x'];

// Short names, plus long texts over four letters that a long needle aligns in full: over a
// megabyte in all, so that queries split into turns and a removal can fall between two.
function corpus(count, next) {
  const names = Array.from({ length: count }, (_, i) =>
    Array.from({ length: 1 + Math.floor(next() * 3) }, () => SYLLABLES[Math.floor(next() * SYLLABLES.length)]).join('') + i);
  const long = Array.from({ length: 2000 }, (_, i) =>
    Array.from({ length: 480 }, () => 'abcd'[Math.floor(next() * 4)]).join('') + `#${i}`);
  return names.concat(long);
}

const QUERIES = [
  ['gi', 20, undefined],
  ['setval', 20, { positions: true }],
  ['fbn', 50, { tiebreak: 'length' }],
  ['node', 20, { typos: 1 }],
  ['abcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcd', 200, undefined],
];

async function answers(list) {
  const index = await indexOf(list);
  const all = [];
  for (const [query, limit, options] of QUERIES) all.push(await index.queryAsync(query, limit, options));
  return all;
}

const lower = (text) => text.toLowerCase();

test('removals beside additions and queries: every answer is one of some order of the calls', async () => {
  const next = random(11);
  const pool = corpus(60000, next);
  let list = pool.slice(0, 56000);
  let spare = pool.slice(56000);
  const index = await indexOf(list);
  // Sizes below and above the compaction share, and a removal of 10% at once.
  for (const removeCount of [50, 120, 5600, 30]) {
    const removed = [];
    const keep = [];
    for (const text of list) {
      (removed.length < removeCount && next() < removeCount / list.length * 1.5 ? removed : keep).push(text);
    }
    // Removed in other letter cases; added: texts not in the index, some removed before.
    const removal = removed.map((text) => (next() < 0.5 ? text.toUpperCase() : ` ${text}`));
    const added = spare.slice(0, 300);
    spare = spare.slice(300);
    const states = {
      before: list,
      removed: keep,
      added: list.concat(added),
      both: keep.concat(added),
    };
    const expected = {};
    for (const [name, state] of Object.entries(states)) expected[name] = await answers(state);
    // All at once: queries before, between and after the writes, in any order they run.
    const pending = [];
    const queryAll = () => QUERIES.map(([query, limit, options]) => index.queryAsync(query, limit, options));
    pending.push(queryAll());
    const removing = index.removeCandidatesAsync(removal);
    pending.push(queryAll());
    const adding = index.addCandidatesAsync(added.map((text) => ({ text })));
    pending.push(queryAll());
    assert.equal(await removing, removed.length);
    assert.equal(await adding, added.length);
    for (const round of pending) {
      const got = await Promise.all(round);
      got.forEach((answer, q) => {
        const fits = Object.keys(states).filter((name) => isDeepEqual(answer, expected[name][q]));
        assert.ok(fits.length > 0, `query ${QUERIES[q][0]}: an answer no order of the calls gives`);
      });
    }
    list = states.both;
    spare = removed.filter(() => next() < 0.5).concat(spare);  // some come back next round
    assert.equal(index.len(), list.length);
    assert.deepEqual(index.textsAt(0, list.length + 10), list);
    const now = await Promise.all(QUERIES.map(([query, limit, options]) => index.queryAsync(query, limit, options)));
    assert.deepEqual(now, expected.both);
    const removedKeys = new Set(removal.map((text) => lower(text.trim())));
    assert.ok(list.every((text) => !removedKeys.has(lower(text))));
  }
});

function isDeepEqual(a, b) {
  try {
    assert.deepEqual(a, b);
    return true;
  } catch {
    return false;
  }
}
