'use strict';
// addCandidatesAsync: trimming, keys, dedupe, sources, and the conversion errors.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

// Everything an index holds, read back through a query per candidate text.
async function stored(index, texts) {
  const found = [];
  for (const text of texts) {
    const matches = await index.queryAsync(text, 4294967295);
    const exact = matches.find((m) => m.exact);
    if (exact) found.push({ text: exact.text, source: exact.source });
  }
  return found;
}

test('intake examples', async (t) => {
  const cases = [
    { name: 'empty batch', batch: [], added: 0, stored: [] },
    {
      name: 'Foo, foo and FOO are one key; the first one stays, trimmed',
      batch: [{ text: '  Foo\t' }, { text: 'foo', source: 'other' }, { text: 'FOO ' }],
      added: 1,
      stored: [{ text: 'Foo', source: 'unknown' }],
    },
    {
      name: 'blank texts are dropped',
      batch: [{ text: '   ' }, { text: '' }, { text: '\u00a0\u3000\u2028\t\n' }, { text: 'kept' }],
      added: 1,
      stored: [{ text: 'kept', source: 'unknown' }],
    },
    {
      name: 'sources are stored as passed: empty stays empty, blanks stay',
      batch: [{ text: 'a1', source: '' }, { text: 'b1', source: '  spaced  ' }, { text: 'c1', source: undefined }],
      added: 3,
      stored: [{ text: 'a1', source: '' }, { text: 'b1', source: '  spaced  ' }, { text: 'c1', source: 'unknown' }],
    },
    {
      name: 'final sigma: ΟΔΟΣ and οδοσ have different keys',
      batch: [{ text: 'ΟΔΟΣ' }, { text: 'οδοσ' }, { text: 'οδος' }],
      added: 2,
      stored: [{ text: 'ΟΔΟΣ', source: 'unknown' }, { text: 'οδοσ', source: 'unknown' }],
    },
    {
      name: 'ß and SS stay distinct',
      batch: [{ text: 'straße' }, { text: 'STRASSE' }, { text: 'Straße' }],
      added: 2,
      stored: [{ text: 'straße', source: 'unknown' }, { text: 'STRASSE', source: 'unknown' }],
    },
    {
      name: 'inner white space is part of the text',
      batch: [{ text: 'a b' }, { text: 'a  b' }, { text: ' A B ' }],
      added: 2,
      stored: [{ text: 'a b', source: 'unknown' }, { text: 'a  b', source: 'unknown' }],
    },
    {
      name: 'extra properties and inherited text are read like any property',
      batch: [{ text: 'own', extra: 1 }, Object.create({ text: 'inherited' })],
      added: 2,
      stored: [{ text: 'own', source: 'unknown' }, { text: 'inherited', source: 'unknown' }],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const index = new TrovekIndex();
      assert.equal(await index.addCandidatesAsync(c.batch), c.added);
      assert.equal(index.len(), c.added);
      const texts = c.batch.map((input) => String(input.text).trim()).filter(Boolean);
      assert.deepEqual(await stored(index, [...new Set(texts)]), c.stored);
    });
  }
});

test('the same batch twice adds its distinct keys, then nothing', async () => {
  const index = new TrovekIndex();
  const batch = [{ text: 'one' }, { text: 'two' }, { text: 'One' }, { text: 'three', source: 's' }];
  assert.equal(await index.addCandidatesAsync(batch), 3);
  assert.equal(await index.addCandidatesAsync(batch), 0);
  assert.equal(index.len(), 3);
});

test('a text seen in an earlier batch keeps its first source', async () => {
  const index = new TrovekIndex();
  await index.addCandidatesAsync([{ text: 'shared', source: 'first' }]);
  assert.equal(await index.addCandidatesAsync([{ text: 'SHARED', source: 'second' }]), 0);
  const [match] = await index.queryAsync('shared', 1);
  assert.deepEqual(match, { text: 'shared', source: 'first', score: match.score, exact: true });
});

const cyclic = {};
cyclic.self = cyclic;

// Each bad batch must throw synchronously with the exact message and code, and add nothing.
const badBatches = [
  { name: 'not an array', batch: {}, message: 'Failed to get Array length', code: 'ArrayExpected' },
  { name: 'a string', batch: 'text', message: 'Failed to get Array length', code: 'ArrayExpected' },
  { name: 'missing argument', batch: undefined, message: 'Failed to get Array length', code: 'ArrayExpected' },
  { name: 'missing text', batch: [{ source: 's' }], message: 'Missing field `text`', code: 'InvalidArg' },
  { name: 'undefined text', batch: [{ text: undefined }], message: 'Missing field `text`', code: 'InvalidArg' },
  { name: 'number element', batch: [5], message: 'Missing field `text`', code: 'InvalidArg' },
  {
    name: 'number text', batch: [{ text: 42 }],
    message: 'Expected a string, got `Number 42 ` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'null text', batch: [{ text: null }],
    message: 'Expected a string, got `Null` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'boolean text', batch: [{ text: true }],
    message: 'Expected a string, got `Boolean true ` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'object text', batch: [{ text: { a: [1, 'x'] } }],
    message: 'Expected a string, got `Object {"a":[1,"x"]}` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'array text', batch: [{ text: ['a'] }],
    message: 'Expected a string, got `Object ["a"]` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'named function text', batch: [{ text: function named() {} }],
    message: 'Expected a string, got `function named(..) ` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'anonymous function text', batch: [{ text: (() => () => {})() }],
    message: 'Expected a string, got `function anonymous(..) ` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'symbol text', batch: [{ text: Symbol('s') }],
    message: 'Expected a string, got `Symbol` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'bigint text', batch: [{ text: 10n }],
    message: 'Expected a string, got `Unknown` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'String object text', batch: [{ text: new String('boxed') }],
    message: 'Expected a string, got `Object "boxed"` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'null source', batch: [{ text: 'fine', source: null }],
    message: 'Expected a string, got `Null` on CandidateInput.source', code: 'StringExpected',
  },
  {
    name: 'number source', batch: [{ text: 'fine', source: 1.5 }],
    message: 'Expected a string, got `Number 1.5 ` on CandidateInput.source', code: 'StringExpected',
  },
  {
    name: 'bad element after good ones', batch: [{ text: 'good' }, { text: 'also good' }, { text: 7 }],
    message: 'Expected a string, got `Number 7 ` on CandidateInput.text', code: 'StringExpected',
  },
  {
    name: 'bad element first', batch: [{ nope: 1 }, { text: 'good' }],
    message: 'Missing field `text`', code: 'InvalidArg',
  },
];

test('bad batches throw at once with exact messages and codes, and add nothing', async (t) => {
  for (const c of badBatches) {
    await t.test(c.name, async () => {
      const index = new TrovekIndex();
      await index.addCandidatesAsync([{ text: 'before' }]);
      let returned;
      assert.throws(() => { returned = index.addCandidatesAsync(c.batch); }, (error) => {
        assert.ok(error instanceof Error);
        assert.equal(error.message, c.message);
        assert.equal(error.code, c.code);
        assert.deepEqual(Object.keys(error), ['code']);
        return true;
      });
      assert.equal(returned, undefined);
      assert.equal(index.len(), 1);
      assert.deepEqual((await index.queryAsync('good', 10)).map((m) => m.text), []);
    });
  }
});

test('a getter\'s own exception reaches the caller; one raised while describing a value does not', () => {
  const index = new TrovekIndex();
  const throwing = { get text() { throw new RangeError('from getter'); } };
  assert.throws(() => index.addCandidatesAsync([throwing]), { name: 'RangeError', message: 'from getter' });
  // The value is refused for its type all the same, with its code and a fixed description.
  const unshowable = { code: 'StringExpected', message: 'Expected a string, got `Object <a value JSON cannot show>` on CandidateInput.text' };
  assert.throws(() => index.addCandidatesAsync([{ text: cyclic }]), unshowable);
  const toJSON = { toJSON() { throw new SyntaxError('from toJSON'); } };
  assert.throws(() => index.addCandidatesAsync([{ text: toJSON }]), unshowable);
  // An element that is no candidate at all is refused with a code and its index.
  assert.throws(() => index.addCandidatesAsync([{ text: 'a' }, null]),
    { code: 'InvalidArg', message: 'Expected a candidate object with index `1`, got `Null`' });
  assert.equal(index.len(), 0);
});

test('a value JSON cannot show is described as undefined', () => {
  const index = new TrovekIndex();
  const hidden = { toJSON() { return undefined; } };
  assert.throws(() => index.addCandidatesAsync([{ text: hidden }]), {
    message: 'Expected a string, got `Object undefined` on CandidateInput.text', code: 'StringExpected',
  });
});

test('texts keep their bytes: astral characters, NUL, lone surrogates become U+FFFD', async () => {
  const index = new TrovekIndex();
  const texts = ['😀 emoji', 'nul\u0000inside', 'lone\ud800'];
  assert.equal(await index.addCandidatesAsync(texts.map((text) => ({ text }))), 3);
  assert.deepEqual((await index.queryAsync('😀', 5)).map((m) => m.text), ['😀 emoji']);
  assert.deepEqual((await index.queryAsync('nul\u0000i', 5)).map((m) => m.text), ['nul\u0000inside']);
  assert.deepEqual((await index.queryAsync('lone\ufffd', 5)).map((m) => [m.text, m.exact]), [['lone\ufffd', true]]);
});

test('texts of every length around the read window arrive whole', async () => {
  const texts = [];
  for (let length = 245; length <= 262; length++) {
    texts.push('a'.repeat(length), `${'b'.repeat(length - 2)}é`, `${'c'.repeat(length - 3)}€`, `${'d'.repeat(length - 4)}😀`);
  }
  texts.push('e'.repeat(100000));
  const index = new TrovekIndex();
  assert.equal(await index.addCandidatesAsync(texts.map((text) => ({ text, source: text.slice(-3) }))), texts.length);
  for (const text of texts) {
    const [match] = await index.queryAsync(text.slice(0, 3000), 1);
    if (text.length <= 3000) assert.deepEqual([match.text, match.source, match.exact], [text, text.slice(-3), true]);
  }
  const [longest] = await index.queryAsync('eee', 1);
  assert.equal(longest.text, 'e'.repeat(100000));
});
