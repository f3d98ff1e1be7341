'use strict';
// queryAsync's scoring options: `scheme` picks a set of constants and rules, `weights`
// gives the caller's own constants. The default scheme is the query without options.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

async function indexOf(texts) {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  return index;
}

const texts = (matches) => matches.map((m) => m.text);
const scoreOf = (matches, text) => matches.find((m) => m.text === text)?.score;

const DEFAULT_WEIGHTS = {
  matchScore: 12, mismatchPenalty: 6, gapOpenPenalty: 5, gapExtendPenalty: 1, firstByteBonus: 12,
  camelCaseBonus: 4, sameCaseBonus: 4, wholeMatchBonus: 8, afterDelimiterBonus: 4,
};

test("'default', and the default constants as weights, answer as no options", async () => {
  const index = await indexOf(['fb', 'fooBar', 'foo_bar', 'buffer', 'FB', 'src/fb.js', 'a/b/fizz_buzz']);
  for (const query of ['fb', 'FB', 'fbj', 'b']) {
    const plain = await index.queryAsync(query, 10);
    assert.deepEqual(await index.queryAsync(query, 10, { scheme: 'default' }), plain, query);
    assert.deepEqual(await index.queryAsync(query, 10, { weights: DEFAULT_WEIGHTS }), plain, query);
    assert.deepEqual(await index.queryAsync(query, 10, { scheme: undefined, weights: undefined }), plain, query);
  }
});

test('a bad scheme or weights throws at once with code InvalidArg', async (t) => {
  const index = await indexOf(['fb']);
  const cases = [
    ['an unknown scheme', { scheme: 'fuzzy' }, /`scheme` must be 'default', 'smart' or 'path', got `String 'fuzzy'`/],
    ['a scheme not a string', { scheme: 1 }, /`scheme` must be 'default', 'smart' or 'path', got `Number 1`/],
    ['weights not an object', { weights: 12 }, /`weights` must be an object of the nine score constants, got `Number 12`/],
    ['weights an array', { weights: [12] }, /`weights` must be an object of the nine score constants, got an array/],
    ['a weight missing', { weights: { ...DEFAULT_WEIGHTS, matchScore: undefined } }, /`weights` needs all nine constants; `matchScore` is missing/],
    ['an unknown weight', { weights: { ...DEFAULT_WEIGHTS, match: 1 } }, /`weights` has an unknown key `match` \(known: matchScore,/],
    ['a weight too large', { weights: { ...DEFAULT_WEIGHTS, firstByteBonus: 65536 } }, /`weights.firstByteBonus` must be an integer from 0 to 65535, got `Number 65536`/],
    ['a weight fractional', { weights: { ...DEFAULT_WEIGHTS, gapOpenPenalty: 1.5 } }, /`weights.gapOpenPenalty` must be an integer/],
    ['a weight a string', { weights: { ...DEFAULT_WEIGHTS, sameCaseBonus: '4' } }, /`weights.sameCaseBonus` must be an integer from 0 to 65535, got `String '4'`/],
    ['gap open below extend', { weights: { ...DEFAULT_WEIGHTS, gapOpenPenalty: 0 } }, /`weights` needs `gapOpenPenalty` at least `gapExtendPenalty`/],
    ['no needle bound', { weights: { ...DEFAULT_WEIGHTS, matchScore: 0, sameCaseBonus: 0, camelCaseBonus: 1, afterDelimiterBonus: 1 } }, /`weights` leaves no needle bound/],
  ];
  for (const [name, options, message] of cases) {
    await t.test(name, () => {
      assert.throws(() => index.queryAsync('fb', 10, options),
        (error) => error instanceof Error && error.code === 'InvalidArg' && message.test(error.message));
    });
  }
});

test('weights are the constants of the scores', async () => {
  const index = await indexOf(['xab', 'ab', 'a_b']);
  const weights = { ...DEFAULT_WEIGHTS, matchScore: 1, mismatchPenalty: 0, gapOpenPenalty: 0, gapExtendPenalty: 0,
    firstByteBonus: 0, camelCaseBonus: 0, sameCaseBonus: 0, afterDelimiterBonus: 0, wholeMatchBonus: 100 };
  const answer = await index.queryAsync('ab', 10, { weights });
  assert.deepEqual(answer.map((m) => [m.text, m.score, m.exact]), [['ab', 102, true], ['xab', 2, false], ['a_b', 2, false]]);
  // A needle longer than the constants allow rejects like one past 3275 bytes.
  const huge = { ...weights, matchScore: 30000 };
  await assert.rejects(index.queryAsync('aaa', 10, { weights: huge }), /needle too long and could overflow the u16 score: 3 > 2/);
});

test('smart case: a lower-case query scores every case alike, a capital keeps the bonus', async () => {
  const index = await indexOf(['ppp_defs', 'PPP_CHAP']);
  const plain = await index.queryAsync('ppp', 10);
  assert.ok(scoreOf(plain, 'ppp_defs') > scoreOf(plain, 'PPP_CHAP'));
  for (const scheme of ['smart', 'path']) {
    const smart = await index.queryAsync('ppp', 10, { scheme });
    assert.equal(scoreOf(smart, 'ppp_defs'), scoreOf(smart, 'PPP_CHAP'), scheme);
    const upper = await index.queryAsync('PPP', 10, { scheme });
    assert.deepEqual(texts(upper), ['PPP_CHAP', 'ppp_defs'], scheme);
    assert.ok(scoreOf(upper, 'PPP_CHAP') > scoreOf(upper, 'ppp_defs'), scheme);
  }
});

test('path points: the file name before the folders', async () => {
  const deep = 'test/built-ins/Object/seal/configurable-attribute-all-own-properties-set-from-true-to-false-property-are-unaltered.js';
  const meant = 'src/class-elements/grammar-privatename-whitespace-error-static-field.case';
  const index = await indexOf([deep, meant, 'graphics/a/b/c/d/x.js']);
  const plain = texts(await index.queryAsync('gra', 3));
  assert.ok(plain.indexOf(deep) < plain.indexOf(meant), JSON.stringify(plain));
  assert.equal(texts(await index.queryAsync('gra', 3, { scheme: 'path' }))[0], meant);
});

test('the smart and path schemes put shorter candidates first among equal scores', async () => {
  // Bytes after the match change no score.
  const list = ['getValue_of_all', 'getValue_x', 'getValue', 'getValue_more'];
  const index = new TrovekIndex();
  await index.addCandidatesAsync(list.map((text) => ({ text })));
  const order = async (options) => (await index.queryAsync('getv', 10, options)).map((m) => m.text);
  assert.deepEqual(await order(undefined), list);
  assert.deepEqual(await order({ tiebreak: 'length' }), ['getValue', 'getValue_x', 'getValue_more', 'getValue_of_all']);
  for (const scheme of ['smart', 'path']) {
    const scores = new Set((await index.queryAsync('getv', 10, { scheme })).map((m) => m.score));
    assert.equal(scores.size, 1, scheme);
    assert.deepEqual(await order({ scheme }), ['getValue', 'getValue_x', 'getValue_more', 'getValue_of_all'], scheme);
    assert.deepEqual(await order({ scheme, tiebreak: 'index' }), list, scheme);
    assert.deepEqual(await order({ scheme, syntax: 'terms' }), await order({ scheme }), scheme);
  }
  assert.deepEqual(await order({ scheme: 'default' }), list);
});
