'use strict';
// queryAsync's `syntax` option: several terms in any order, fzf's extended operators, the
// single needle left as it is, bad values refused, and a split search answering as one pass.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

async function indexOf(texts) {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  return index;
}

const texts = (matches) => matches.map((m) => m.text);

const FILES = [
  'src/components/Button.tsx', 'src/components/Card.tsx', 'lib/button_utils.js', 'docs/components.md',
  'Button', 'test/ButtonComponent.test.js', 'src/index.ts', 'README.md',
];

test('terms match in any order where one needle matches neither order', async () => {
  const index = await indexOf(FILES);
  assert.deepEqual(await index.queryAsync('comp butt', 10), []);
  assert.deepEqual(await index.queryAsync('butt comp', 10), []);
  const expected = ['src/components/Button.tsx', 'test/ButtonComponent.test.js'];
  for (const syntax of ['terms', 'extended']) {
    assert.deepEqual(texts(await index.queryAsync('comp butt', 10, { syntax })), expected, syntax);
    assert.deepEqual(await index.queryAsync('butt comp', 10, { syntax }), await index.queryAsync('comp butt', 10, { syntax }));
  }
});

test('a term scores as a query of its own, and the scores of several add up', async () => {
  const index = await indexOf(['fb', 'fooBar', 'foo_bar', 'buffer', 'fb fb']);
  const plain = await index.queryAsync('fb', 10);
  for (const syntax of ['terms', 'extended']) {
    assert.deepEqual(await index.queryAsync('fb', 10, { syntax }), plain, syntax);
    assert.deepEqual(await index.queryAsync('  fb ', 10, { syntax }), plain, syntax);
  }
  // Both terms may use the same bytes: each score doubles, the order stays.
  const doubled = await index.queryAsync('fb fb', 10, { syntax: 'terms' });
  assert.deepEqual(texts(doubled), texts(plain));
  assert.deepEqual(doubled.map((m) => m.score), plain.map((m) => 2 * m.score));
  // exact marks the candidate equal to the whole query.
  assert.deepEqual(doubled.filter((m) => m.exact).map((m) => m.text), ['fb fb']);
});

test('each extended operator keeps what it says', async (t) => {
  const index = await indexOf(FILES);
  const cases = [
    ['^button', ['Button']],
    ['^button$', ['Button']],
    ['^src ts$', ['src/index.ts']],
    ["'tton_u", ['lib/button_utils.js']],
    ["'ttonu", []],
    ['md$', ['docs/components.md', 'README.md']],
    ['!src !md$', ['lib/button_utils.js', 'Button', 'test/ButtonComponent.test.js']],
    ["!'bttn", ['src/components/Card.tsx', 'docs/components.md', 'src/index.ts', 'README.md']],
    ['card | readme', ['README.md', 'src/components/Card.tsx']],
    ['comp\\ b', []],
    ['!', FILES],
    ['^$', FILES],
    ['|', []],
  ];
  for (const [query, expected] of cases) {
    await t.test(query, async () => {
      assert.deepEqual(texts(await index.queryAsync(query, 100, { syntax: 'extended' })), expected);
    });
  }
  // Exclusions alone score 0; the limit takes the first survivors.
  const left = await index.queryAsync('!src', 2, { syntax: 'extended' });
  assert.deepEqual(left.map((m) => [m.text, m.score]), [['lib/button_utils.js', 0], ['docs/components.md', 0]]);
});

test('exact: plain terms are substrings, a quote makes one fuzzy', async () => {
  const index = await indexOf(['a-b', 'ab', 'xaby']);
  assert.deepEqual(texts(await index.queryAsync('ab', 10, { syntax: 'exact' })), ['ab', 'xaby']);
  assert.deepEqual(new Set(texts(await index.queryAsync("'ab", 10, { syntax: 'exact' }))), new Set(['ab', 'a-b', 'xaby']));
  assert.deepEqual(texts(await index.queryAsync('!ab', 10, { syntax: 'exact' })), ['a-b']);
});

test('a bad syntax throws at once with code InvalidArg', async (t) => {
  const index = await indexOf(['fb']);
  const cases = [
    ['an unknown name', 'fuzzy', /Query option `syntax` must be 'terms', 'extended' or 'exact', got `String 'fuzzy'`/],
    ['a number', 1, /`syntax` must be 'terms', 'extended' or 'exact', got `Number 1`/],
    ['null', null, /`syntax` must be .*, got `Null`/],
    ['upper case', 'Terms', /got `String 'Terms'`/],
  ];
  for (const [name, syntax, message] of cases) {
    await t.test(name, () => {
      assert.throws(() => index.queryAsync('fb', 10, { syntax }),
        (error) => error.code === 'InvalidArg' && message.test(error.message));
    });
  }
  assert.deepEqual(await index.queryAsync('fb', 10, { syntax: undefined }), await index.queryAsync('fb', 10));
});

test('a term too long for one needle rejects as that needle does', async () => {
  const index = await indexOf(['fb']);
  await assert.rejects(index.queryAsync(`fb ${'x'.repeat(3276)}`, 10, { syntax: 'terms' }),
    { code: 'GenericFailure', message: 'needle too long and could overflow the u16 score: 3276 > 3275' });
  assert.deepEqual(await index.queryAsync(`${'x'.repeat(3000)} ${'y'.repeat(3000)}`, 10, { syntax: 'terms' }), []);
});

test('a split search answers as one pass', async () => {
  const words = ['get', 'Set', 'item', '_id', 'Value', 'map', 'Fb', 'foo', 'bar', 'x', '/src'];
  let state = 3;
  const next = () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) >>> 8;
  const real = Array.from({ length: 3000 }, (_, i) =>
    Array.from({ length: 1 + (next() % 4) }, () => words[next() % words.length]).join('') + i);
  const small = await indexOf(real);
  // Candidates without letters after the real ones: they match no query below, but make
  // the index large enough to be searched by several workers.
  const large = await indexOf(real.concat(Array.from({ length: 12000 }, (_, i) => `${String(i).padStart(9, '0')}-0123456789`)));
  for (const query of ['get val', 'val get', '^get !foo', "'_id | map x", 'item src 1']) {
    for (const limit of [1, 20, 5000]) {
      assert.deepEqual(await large.queryAsync(query, limit, { syntax: 'extended' }),
        await small.queryAsync(query, limit, { syntax: 'extended' }), `${query} ${limit}`);
    }
  }
});

test('tiebreak length orders equal scores of several terms shorter first', async () => {
  // Bytes after the words change no score; a lower score stays below however short.
  const index = await indexOf(['ab_cd_xyz', 'ab_cd_x', 'zab_cd', 'ab_cd', 'ab_cd_xy']);
  for (const syntax of ['terms', 'extended']) {
    assert.deepEqual(texts(await index.queryAsync('cd ab', 10, { syntax })),
      ['ab_cd_xyz', 'ab_cd_x', 'ab_cd', 'ab_cd_xy', 'zab_cd'], syntax);
    assert.deepEqual(texts(await index.queryAsync('cd ab', 10, { syntax, tiebreak: 'length' })),
      ['ab_cd', 'ab_cd_x', 'ab_cd_xy', 'ab_cd_xyz', 'zab_cd'], syntax);
  }
  // Exclusions alone list the survivors in list order, as without the tie-break.
  assert.deepEqual(texts(await index.queryAsync('!xyz', 10, { syntax: 'extended', tiebreak: 'length' })),
    ['ab_cd_x', 'zab_cd', 'ab_cd', 'ab_cd_xy']);
});
