'use strict';
// queryAsync's third argument: absent, undefined or empty it changes nothing; every bad
// option throws at once with code "InvalidArg"; each option does what it says.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

async function indexOf(texts) {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  return index;
}

const summary = (matches) => matches.map(({ text, score, exact }) => [text, score, exact]);

test('no options, undefined, {} and undefined values answer as the two-argument call', async () => {
  const index = await indexOf(['fb', 'fooBar', 'foo_bar', 'buffer']);
  const plain = await index.queryAsync('fb', 10);
  assert.deepEqual(plain.map((m) => Object.keys(m)), plain.map(() => ['text', 'source', 'score', 'exact']));
  for (const options of [undefined, {}, { typos: undefined }, { typos: 0 }, { tiebreak: 'index' },
    { positions: false }, { typos: 0, tiebreak: undefined, positions: undefined }]) {
    const answer = await index.queryAsync('fb', 10, options);
    assert.deepEqual(answer, plain, JSON.stringify(options));
    assert.deepEqual(answer.map((m) => Object.keys(m)), plain.map((m) => Object.keys(m)));
  }
});

test('a bad option throws at once with code InvalidArg and a message that names it', async (t) => {
  const index = await indexOf(['fb']);
  const cases = [
    ['null', null, /Expected the query options to be an object, got `Null`/],
    ['a number', 3, /Expected the query options to be an object, got `Number 3`/],
    ['a string', 'typos', /Expected the query options to be an object, got `String 'typos'`/],
    ['an array', [], /Expected the query options to be an object, got an array/],
    ['a function', () => 1, /Expected the query options to be an object, got `Function`/],
    ['an unknown key', { typo: 1 }, /Unknown query option `typo` \(known options: typos/],
    ['typos too large', { typos: 3 }, /Query option `typos` must be an integer from 0 to 2, got `Number 3`/],
    ['typos negative', { typos: -1 }, /`typos` must be an integer from 0 to 2, got `Number -1`/],
    ['typos fractional', { typos: 0.5 }, /`typos` must be an integer from 0 to 2, got `Number 0.5`/],
    ['typos NaN', { typos: NaN }, /`typos` must be an integer from 0 to 2, got `Number NaN`/],
    ['typos a string', { typos: '1' }, /`typos` must be an integer from 0 to 2, got `String '1'`/],
    ['typos null', { typos: null }, /`typos` must be an integer from 0 to 2, got `Null`/],
    ['tiebreak unknown', { tiebreak: 'score' }, /`tiebreak` must be 'index' or 'length', got `String 'score'`/],
    ['tiebreak in capitals', { tiebreak: 'Length' }, /`tiebreak` must be 'index' or 'length'/],
    ['tiebreak a number', { tiebreak: 1 }, /`tiebreak` must be 'index' or 'length', got `Number 1`/],
    ['positions a number', { positions: 1 }, /`positions` must be a boolean, got `Number 1`/],
    ['positions a string', { positions: 'true' }, /`positions` must be a boolean, got `String 'true'`/],
    ['a good key beside a bad one', { typos: 1, tiebreak: 'x' }, /`tiebreak`/],
    ['signal null', { signal: null }, /Query option `signal` must be an AbortSignal, got `Null`/],
    ['signal a plain object', { signal: { aborted: false, addEventListener() {} } },
      /`signal` must be an AbortSignal, got `Object`/],
    ['signal an AbortController', { signal: new AbortController() }, /`signal` must be an AbortSignal, got `Object`/],
    ['signal a string', { signal: 'abort' }, /`signal` must be an AbortSignal, got `String 'abort'`/],
    ['signal an EventTarget', { signal: new EventTarget() }, /`signal` must be an AbortSignal/],
    ['an aborted signal beside a bad key', { signal: AbortSignal.abort(), typos: 9 }, /`typos`/],
  ];
  for (const [name, options, message] of cases) {
    await t.test(name, () => {
      let returned;
      assert.throws(() => { returned = index.queryAsync('fb', 10, options); },
        (error) => error instanceof Error && error.code === 'InvalidArg' && message.test(error.message));
      assert.equal(returned, undefined);
    });
  }
});

test('the query and the limit are checked before the options', async () => {
  const index = await indexOf(['fb']);
  assert.throws(() => index.queryAsync(1, 10, { nope: 1 }), { code: 'StringExpected' });
  assert.throws(() => index.queryAsync('fb', '10', { nope: 1 }), { code: 'NumberExpected' });
});

test('a limit that is not a number throws NumberExpected, never converted', async (t) => {
  const index = await indexOf(['fb']);
  for (const limit of ['10', true, null, {}, [], 10n, Symbol('x')]) {
    await t.test(typeof limit, () => {
      assert.throws(() => index.queryAsync('fb', limit), { code: 'NumberExpected' });
    });
  }
});

test('typos lets up to k needle bytes go unmatched', async () => {
  const index = await indexOf(['abc', 'acb', 'ab', 'axc', 'xyz', 'abcd']);
  assert.deepEqual(summary(await index.queryAsync('abc', 10, { typos: 0 })),
    [['abc', 68, true], ['abcd', 60, false]]);
  assert.deepEqual(summary(await index.queryAsync('abc', 10, { typos: 1 })),
    [['abc', 68, true], ['abcd', 60, false], ['acb', 39, false], ['ab', 39, false], ['axc', 38, false]]);
  // Two typos reach a candidate that holds one byte of the needle.
  const two = summary(await index.queryAsync('abz', 10, { typos: 2 })).map(([text]) => text);
  assert.ok(two.includes('xyz') || two.includes('axc'), JSON.stringify(two));
  assert.deepEqual(await index.queryAsync('abz', 10, { typos: 0 }), []);
});

test("tiebreak: 'length' puts shorter texts first among equal scores, then index order", async () => {
  const index = await indexOf(['fb_long_name', 'fb_x', 'fb_yy', 'fb_zz', 'fbq']);
  const texts = (matches) => matches.map((m) => [m.text, m.score]);
  const byIndex = texts(await index.queryAsync('fb', 10));
  assert.deepEqual(byIndex, [['fb_long_name', 44], ['fb_x', 44], ['fb_yy', 44], ['fb_zz', 44], ['fbq', 44]]);
  assert.deepEqual(texts(await index.queryAsync('fb', 10, { tiebreak: 'index' })), byIndex);
  const byLength = [['fbq', 44], ['fb_x', 44], ['fb_yy', 44], ['fb_zz', 44], ['fb_long_name', 44]];
  assert.deepEqual(texts(await index.queryAsync('fb', 10, { tiebreak: 'length' })), byLength);
  // The cut keeps the shortest, not the first added.
  assert.deepEqual(texts(await index.queryAsync('fb', 2, { tiebreak: 'length' })), byLength.slice(0, 2));
  // A higher score still comes first, however long.
  await index.addCandidatesAsync([{ text: 'FB_very_long_exact_case' }, { text: 'fb' }]);
  assert.deepEqual(texts(await index.queryAsync('fb', 3, { tiebreak: 'length' })),
    [['fb', 52], ['fbq', 44], ['fb_x', 44]]);
});
