'use strict';
// queryAsync: scores and order, the limit, trimming, exactness, the needle bound,
// argument errors and the shape of the result objects.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

async function indexOf(texts) {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => (typeof text === 'string' ? { text } : text)));
  return index;
}

const summary = (matches) => matches.map(({ text, score, exact }) => [text, score, exact]);

test('worked example: fb over fb, fooBar, foo_bar, buffer', async (t) => {
  const index = await indexOf(['fb', 'fooBar', 'foo_bar', 'buffer']);
  const cases = [
    { limit: 10, expected: [['fb', 52, true], ['foo_bar', 41, false], ['fooBar', 38, false]] },
    { limit: 3, expected: [['fb', 52, true], ['foo_bar', 41, false], ['fooBar', 38, false]] },
    { limit: 2, expected: [['fb', 52, true], ['foo_bar', 41, false]] },
    { limit: 1, expected: [['fb', 52, true]] },
    { limit: 4294967295, expected: [['fb', 52, true], ['foo_bar', 41, false], ['fooBar', 38, false]] },
  ];
  for (const c of cases) {
    await t.test(`limit ${c.limit}`, async () => {
      assert.deepEqual(summary(await index.queryAsync('fb', c.limit)), c.expected);
    });
  }
});

test('empty answers: blank query, zero limit, empty index, nothing matching', async (t) => {
  const full = await indexOf(['fb', 'fooBar', 'alpha']);
  const empty = new TrovekIndex();
  const cases = [
    ['white space query', full, ' \t\u00a0\u3000\n', 10],
    ['empty query', full, '', 10],
    ['zero limit', full, 'fb', 0],
    ['empty index', empty, 'fb', 10],
    ['no candidate holds the bytes', full, 'zzz', 10],
    ['bytes out of order', full, 'bf', 10],
  ];
  for (const [name, index, query, limit] of cases) {
    await t.test(name, async () => assert.deepEqual(await index.queryAsync(query, limit), []));
  }
});

test('surrounding white space of the query changes nothing', async () => {
  const index = await indexOf(['fb', 'fooBar', 'foo_bar']);
  const bare = await index.queryAsync('fb', 10);
  for (const query of ['  fb', 'fb\t', '\u3000fb\u2029', '\n fb \r\n']) {
    assert.deepEqual(await index.queryAsync(query, 10), bare, JSON.stringify(query));
  }
  assert.equal(bare[0].exact, true);
});

test('equal scores keep insertion order', async () => {
  const texts = ['xa-b', 'ya-b', 'za-b', 'wa-b'];
  const index = await indexOf(texts);
  const matches = await index.queryAsync('ab', 10);
  assert.equal(new Set(matches.map((m) => m.score)).size, 1, 'all four score alike');
  assert.deepEqual(matches.map((m) => m.text), texts);
  const reversed = await indexOf([...texts].reverse());
  assert.deepEqual((await reversed.queryAsync('ab', 10)).map((m) => m.text), [...texts].reverse());
});

test('exact means equal byte for byte, and adds the whole-match bonus', async () => {
  const index = await indexOf(['Foo', 'Foox']);
  // Foox aligns exactly like Foo; only the whole-match bonus tells them apart.
  const [exact, prefix] = await index.queryAsync('Foo', 10);
  assert.deepEqual([exact.text, exact.exact, prefix.text, prefix.exact], ['Foo', true, 'Foox', false]);
  assert.equal(exact.score, prefix.score + 8);
  // A query that differs only in case is not exact.
  const lower = await index.queryAsync('foo', 10);
  assert.deepEqual(lower.map((m) => m.exact), [false, false]);
  assert.equal(lower.find((m) => m.text === 'Foo').score, lower.find((m) => m.text === 'Foox').score);
  const bytes = await indexOf(['café']);
  assert.equal((await bytes.queryAsync('café', 1))[0].exact, true);
  assert.equal((await bytes.queryAsync('cafe\u0301', 1)).length, 0, 'another normalization form is other bytes');
});

test('needle bound: 3275 bytes are answered, 3276 are refused', async (t) => {
  const index = await indexOf(['a'.repeat(3275), 'é'.repeat(1637)]);
  const refused = (length) => ({
    code: 'GenericFailure',
    message: `needle too long and could overflow the u16 score: ${length} > 3275`,
  });
  await t.test('3275 ASCII bytes', async () => {
    const [match] = await index.queryAsync('a'.repeat(3275), 5);
    assert.deepEqual([match.text.length, match.exact], [3275, true]);
  });
  await t.test('3276 ASCII bytes', () => assert.rejects(index.queryAsync('a'.repeat(3276), 5), refused(3276)));
  await t.test('3276 bytes after trimming', async () => {
    assert.equal((await index.queryAsync(`  ${'a'.repeat(3275)}  `, 5)).length, 1);
    await assert.rejects(index.queryAsync(` ${'a'.repeat(3276)} `, 5), refused(3276));
  });
  await t.test('1637 and 1638 two-byte characters', async () => {
    assert.equal((await index.queryAsync('é'.repeat(1637), 5))[0].exact, true);
    await assert.rejects(index.queryAsync('é'.repeat(1638), 5), refused(3276));
  });
  await t.test('the index still answers after a refusal', async () => {
    assert.equal(index.len(), 2);
    assert.equal((await index.queryAsync('aaa', 5)).length, 1);
  });
});

test('wrong argument types throw at once and return no promise', async (t) => {
  const index = await indexOf(['fb']);
  const cases = [
    [[], 'StringExpected', 'Expected a string, got `Undefined`'],
    [[5, 10], 'StringExpected', 'Expected a string, got `Number 5 `'],
    [[null, 10], 'StringExpected', 'Expected a string, got `Null`'],
    [[{ q: 1 }, 10], 'StringExpected', 'Expected a string, got `Object {"q":1}`'],
    [[5, 'also bad'], 'StringExpected', 'Expected a string, got `Number 5 `'],
    [['fb'], 'NumberExpected', 'Expected an unsigned 32-bit number, got `Undefined`'],
    [['fb', '10'], 'NumberExpected', 'Expected an unsigned 32-bit number, got `String`'],
    [['fb', null], 'NumberExpected', 'Expected an unsigned 32-bit number, got `Null`'],
    [['fb', 10n], 'NumberExpected', 'Expected an unsigned 32-bit number, got `Unknown`'],
    [['fb', {}], 'NumberExpected', 'Expected an unsigned 32-bit number, got `Object`'],
    [['fb', true], 'NumberExpected', 'Expected an unsigned 32-bit number, got `Boolean`'],
    [['fb', () => 1], 'NumberExpected', 'Expected an unsigned 32-bit number, got `Function`'],
    [['fb', Symbol('x')], 'NumberExpected', 'Expected an unsigned 32-bit number, got `Symbol`'],
  ];
  for (const [args, code, message] of cases) {
    await t.test(`${code}: ${message}`, () => {
      let returned;
      assert.throws(() => { returned = index.queryAsync(...args); }, (error) => {
        assert.ok(error instanceof Error);
        assert.deepEqual([error.code, error.message, Object.keys(error)], [code, message, ['code']]);
        return true;
      });
      assert.equal(returned, undefined);
    });
  }
});

test('numbers are converted to unsigned 32 bits as the host does', async () => {
  const index = await indexOf(['fb', 'fooBar', 'foo_bar']);
  const cases = [[-1, 3], [2.9, 2], [NaN, 0], [Infinity, 0], [2 ** 32 + 1, 1]];
  for (const [limit, count] of cases) {
    assert.equal((await index.queryAsync('fb', limit)).length, count, String(limit));
  }
});

test('results are plain objects with text, source, score, exact in this order', async () => {
  const index = await indexOf([{ text: 'fooBar', source: 'symbols' }]);
  const matches = await index.queryAsync('fb', 10);
  assert.ok(Array.isArray(matches));
  const [match] = matches;
  assert.equal(Object.getPrototypeOf(match), Object.prototype);
  const attributes = { writable: true, enumerable: true, configurable: true };
  assert.deepEqual(Object.getOwnPropertyDescriptors(match), {
    text: { value: 'fooBar', ...attributes },
    source: { value: 'symbols', ...attributes },
    score: { value: 38, ...attributes },
    exact: { value: false, ...attributes },
  });
  assert.deepEqual(Reflect.ownKeys(match), ['text', 'source', 'score', 'exact']);
  match.text = 'changed';
  delete match.score;
  assert.deepEqual(await index.queryAsync('fb', 10), [{ text: 'fooBar', source: 'symbols', score: 38, exact: false }]);
});

test('scores stay within 16 bits', async () => {
  const long = 'x'.repeat(600);
  const index = await indexOf([long, 'a'.repeat(3275)]);
  for (const query of ['x'.repeat(100), 'a'.repeat(3275)]) {
    const [match] = await index.queryAsync(query, 1);
    assert.ok(Number.isInteger(match.score) && match.score >= 0 && match.score <= 65535, String(match.score));
  }
});
