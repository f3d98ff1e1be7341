'use strict';
// addLinesAsync: lines from UTF-8 bytes, split and prepared on worker threads, kept as
// given or taken as candidates; textsAt reads them back by position.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { TrovekIndex } = require('..');

const corpus = path.resolve(__dirname, '..', '..', 'shared', 'corpus', 'paths.txt');

// Feeds `bytes` in chunks of `size`, each awaited, and ends the stream.
async function addInChunks(index, bytes, size, options) {
  let added = 0;
  for (let i = 0; i < bytes.length; i += size) added += await index.addLinesAsync(bytes.subarray(i, i + size), options);
  return added + await index.addLinesAsync(null, { ...options, end: true });
}

// What a reader of the lines expects: split on "\n", one trailing "\r" dropped, no
// last empty line after a final newline.
function splitAsGiven(text) {
  const lines = text.split('\n');
  if (lines.at(-1) === '') lines.pop();
  return lines.map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line));
}

const all = (index) => index.textsAt(0, index.len());

describe('addLinesAsync as given', () => {
  const text = 'Makefile\nmakefile\r\n\n  padded \t\nCAFÉ/menu\ncafé/menu\nMakefile\nx\r\r\n\rlast';
  const bytes = Buffer.from(text, 'utf8');

  it('keeps every line as it is, wherever the chunks break (even inside a character)', async () => {
    for (let size = 1; size <= bytes.length; size++) {
      const index = new TrovekIndex();
      const added = await addInChunks(index, bytes, size, { asGiven: true });
      assert.deepEqual(all(index), splitAsGiven(text), `chunks of ${size} bytes`);
      assert.equal(added, index.len());
    }
  });

  it('answers queries with the line as given, duplicates and case variants included', async () => {
    const index = new TrovekIndex();
    await addInChunks(index, bytes, 7, { asGiven: true, source: 'list' });
    const makefiles = await index.queryAsync('makefile', 10);
    assert.deepEqual(makefiles.map((m) => m.text), ['makefile', 'Makefile', 'Makefile']);
    assert.deepEqual(makefiles.map((m) => m.exact), [true, false, false]);
    assert.ok(makefiles.every((m) => m.source === 'list'));
    assert.deepEqual((await index.queryAsync('CAFÉ', 10)).map((m) => m.text), ['CAFÉ/menu']);
    assert.deepEqual((await index.queryAsync('café', 10)).map((m) => m.text), ['café/menu']);
    assert.deepEqual((await index.queryAsync('padded', 10)).map((m) => m.text), ['  padded \t']);
  });

  it('ends a stream only when asked: a line without a newline waits for the next call', async () => {
    const index = new TrovekIndex();
    assert.equal(await index.addLinesAsync(Buffer.from('one\ntw'), { asGiven: true }), 1);
    assert.deepEqual(all(index), ['one']);
    assert.equal(await index.addLinesAsync(new Uint8Array(Buffer.from('o\nthr')), { asGiven: true }), 1);
    assert.equal(await index.addLinesAsync(Buffer.from('ee'), { asGiven: true, end: true }), 1);
    assert.deepEqual(all(index), ['one', 'two', 'three']);
    // Ending with nothing left over adds nothing; a final newline leaves nothing over.
    assert.equal(await index.addLinesAsync(Buffer.from('four\n'), { asGiven: true, end: true }), 1);
    assert.equal(await index.addLinesAsync(undefined, { end: true }), 0);
    assert.deepEqual(all(index), ['one', 'two', 'three', 'four']);
  });

  it('reads a view of a larger buffer from its own offset, and copies it at once', async () => {
    const backing = Buffer.from('skip\nalpha\nbeta\nskip');
    const view = backing.subarray(5, 16);
    const index = new TrovekIndex();
    const pending = index.addLinesAsync(view, { asGiven: true });
    backing.fill(0x7a);  // the caller may reuse its buffer once the call returns
    assert.equal(await pending, 2);
    assert.deepEqual(all(index), ['alpha', 'beta']);
  });

  it('stores a large input split over many slices and workers in input order', { skip: !fs.existsSync(corpus) && 'corpus not found' }, async () => {
    const original = fs.readFileSync(corpus);
    // Several copies (so duplicates) in more bytes than one worker takes.
    const copies = Math.ceil((6 << 20) / original.length);
    const bytes = Buffer.concat(Array.from({ length: copies }, () => original));
    const expected = splitAsGiven(bytes.toString('utf8'));
    // The size hint, right, too small or too large, changes nothing but the room made.
    const feeds = [[bytes.length, undefined], [1 << 20, bytes.length], [300001, 1000], [300001, 4 * bytes.length]];
    for (const [size, totalBytes] of feeds) {
      const index = new TrovekIndex();
      let added = 0;
      for (let i = 0; i < bytes.length; i += size) {
        const options = { asGiven: true, ...(i === 0 && { totalBytes }) };
        added += await index.addLinesAsync(bytes.subarray(i, i + size), options);
      }
      added += await index.addLinesAsync(null, { asGiven: true, end: true });
      assert.equal(added, expected.length);
      const got = all(index);
      assert.equal(got.length, expected.length);
      for (let i = 0; i < got.length; i++) if (got[i] !== expected[i]) assert.fail(`line ${i}: ${got[i]} != ${expected[i]} (chunks of ${size})`);
    }
  });
});

describe('addLinesAsync as candidates', () => {
  it('takes the lines under addCandidatesAsync\'s rules, to the same store and answers', async () => {
    const file = fs.existsSync(corpus) ? corpus : path.join(__dirname, 'fixtures', 'cli-paths.txt');
    const text = fs.readFileSync(file, 'utf8');
    // Blanks, padding and case variants that trimming and de-duplication fold together.
    const lines = text.split('\n').slice(0, 40000).flatMap((line, i) => (i % 5 === 0 ? [line, ` ${line.toUpperCase()}\r`, '   '] : [line]));
    const bytes = Buffer.from(lines.join('\n'), 'utf8');
    const byLines = new TrovekIndex();
    const byCandidates = new TrovekIndex();
    const added = await addInChunks(byLines, bytes, 65536, { source: 'file' });
    assert.equal(added, await byCandidates.addCandidatesAsync(lines.map((line) => ({ text: line, source: 'file' }))));
    assert.deepEqual(all(byLines), all(byCandidates));
    for (const query of ['test', 'prdesc', 'MathCOS', 'a']) {
      assert.deepEqual(await byLines.queryAsync(query, 50), await byCandidates.queryAsync(query, 50), query);
    }
    // A line without a source is "unknown", as a candidate without one.
    const bare = new TrovekIndex();
    await bare.addLinesAsync(Buffer.from('x\n'));
    assert.equal((await bare.queryAsync('x', 1))[0].source, 'unknown');
  });
});

describe('addLinesAsync without search tables', () => {
  it('answers every query as an index with them does, and later additions follow suit', async () => {
    const file = fs.existsSync(corpus) ? corpus : path.join(__dirname, 'fixtures', 'cli-paths.txt');
    const bytes = fs.readFileSync(file);
    const lean = new TrovekIndex();
    const full = new TrovekIndex();
    await addInChunks(lean, bytes, 1 << 20, { asGiven: true, searchTables: false });
    await addInChunks(full, bytes, 1 << 20, { asGiven: true });
    // A later addition, with tables asked for, joins the index as it now is.
    await lean.addCandidatesAsync([{ text: 'extra/prop-desc.js' }]);
    await lean.addLinesAsync(Buffer.from('more/prop-desc.js\n'), { asGiven: true });
    await full.addCandidatesAsync([{ text: 'extra/prop-desc.js' }]);
    await full.addLinesAsync(Buffer.from('more/prop-desc.js\n'), { asGiven: true });
    assert.equal(lean.len(), full.len());
    for (const query of ['prdesc', 'test', 'MathCOS', 'a', 'built-ins/Array/prototype/map', 'zzzzqx']) {
      for (const limit of [1, 20, 500]) {
        assert.deepEqual(await lean.queryAsync(query, limit), await full.queryAsync(query, limit), `${query} ${limit}`);
      }
    }
  });
});

describe('textsAt', () => {
  it('answers the texts at positions that exist, in index order', async () => {
    const index = new TrovekIndex();
    await index.addLinesAsync(Buffer.from('a\nb\nc\n'), { asGiven: true });
    const table = [[0, 3, ['a', 'b', 'c']], [1, 1, ['b']], [2, 10, ['c']], [3, 1, []], [0, 0, []], [4294967295, 5, []]];
    for (const [start, count, expected] of table) assert.deepEqual(index.textsAt(start, count), expected, `${start}, ${count}`);
  });
});

describe('addLinesAsync refuses bad arguments at once', () => {
  const index = new TrovekIndex();
  const table = [
    ['a string', ['a\nb'], /expects a Uint8Array or Buffer/],
    ['an array', [[97, 10]], /expects a Uint8Array or Buffer/],
    ['another typed array', [new Uint16Array(2)], /another typed array/],
    ['options that are not an object', [Buffer.from('a'), 'asGiven'], /options must be an object/],
    ['an unknown option', [Buffer.from('a'), { asgiven: true }], /no option `asgiven`/],
    ['asGiven that is not a boolean', [Buffer.from('a'), { asGiven: 1 }], /`asGiven` must be a boolean/],
    ['end that is not a boolean', [Buffer.from('a'), { end: 'yes' }], /`end` must be a boolean/],
    ['source that is not a string', [Buffer.from('a'), { source: 7 }], /`source` must be a string/],
    ['searchTables that is not a boolean', [Buffer.from('a'), { searchTables: 0 }], /`searchTables` must be a boolean/],
    ['totalBytes that is not a number', [Buffer.from('a'), { totalBytes: '5' }], /`totalBytes` must be a number/],
    ['totalBytes that is no byte count', [Buffer.from('a'), { totalBytes: -1 }], /`totalBytes` must be a byte count/],
    ['totalBytes that is NaN', [Buffer.from('a'), { totalBytes: NaN }], /`totalBytes` must be a byte count/],
  ];
  for (const [name, args, message] of table) {
    it(name, () => {
      let returned;
      assert.throws(() => { returned = index.addLinesAsync(...args); }, (error) => error.code === 'InvalidArg' && message.test(error.message));
      assert.equal(returned, undefined);
    });
  }
  it('leaves the index as it was', () => assert.equal(index.len(), 0));
  it('textsAt wants numbers', () => {
    assert.throws(() => index.textsAt('0', 1), { code: 'NumberExpected' });
  });
});
