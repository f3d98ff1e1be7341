'use strict';
// The `trovek` command without a terminal: options, input reading, the
// --query mode end to end, and the picker's parts (keys, highlight, screen,
// the query/answer logic) on their own.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PassThrough } = require('node:stream');

const { parseArgs, HELP, DEFAULT_LIMIT, MAX_LIMIT, OPTION_NAMES } = require('../lib/cli/args');
const { decodeKeys } = require('../lib/cli/keys');
const { matchBytePositions, matchCharIndexes } = require('../lib/cli/highlight');
const { renderScreen } = require('../lib/cli/screen');
const { runPicker } = require('../lib/cli/picker');
const { loadCandidates, LineSplitter } = require('../lib/cli/input');
const { readScreen, highlightedText } = require('./fixtures/cli-screen');

const root = path.resolve(__dirname, '..');
const bin = path.join(root, 'bin', 'trovek.js');
const fixture = (name) => path.join('test', 'fixtures', name);
const corpusDir = path.resolve(root, '..', 'shared', 'corpus');

// Runs the command in its own session, so it never finds a controlling
// terminal: the picker cannot open by accident and wait for keys.
function runCli(args, { input } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [bin, ...args], { cwd: root, detached: true, stdio: ['pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, stdout, stderr }));
    if (input instanceof fs.ReadStream) input.pipe(child.stdin);
    else child.stdin.end(input ?? '');
  });
}

const lines = (text) => text.split('\n').filter((line) => line !== '');

describe('option parsing', () => {
  const base = { query: undefined, limit: DEFAULT_LIMIT, json: false, help: false, version: false, files: [] };
  const accepted = [
    [['a.txt', 'b.txt'], { files: ['a.txt', 'b.txt'] }],
    [['--query', 'fb'], { query: 'fb' }],
    [['--query=fb', '--limit=3'], { query: 'fb', limit: 3 }],
    [['-q', 'fb', '-n', '7', '--json'], { query: 'fb', limit: 7, json: true }],
    [['-qfb', '-n7'], { query: 'fb', limit: 7 }],
    [['-q', '-x'], { query: '-x' }], // a value may start with a dash
    [['--query='], { query: '' }],
    [['-q', 'x', '-', 'a.txt'], { query: 'x', files: ['-', 'a.txt'] }],
    [['--', '-q', '--json'], { files: ['-q', '--json'] }],
    [['-hV'], { help: true, version: true }],
    [['-q', 'x', '-n', String(MAX_LIMIT)], { query: 'x', limit: MAX_LIMIT }],
  ];
  for (const [argv, expected] of accepted) {
    it(`accepts ${JSON.stringify(argv)}`, () => {
      assert.deepEqual(parseArgs(argv), { ...base, ...expected });
    });
  }

  const refused = [
    [['--bogus'], /unknown option "--bogus"/],
    [['-x'], /unknown option "-x"/],
    [['-hx'], /unknown option "-x"/],
    [['--query'], /"--query" needs a value/],
    [['-q', 'a', '--limit'], /"--limit" needs a value/],
    [['-q', 'a', '-n', '0'], /between 1 and 4294967295/],
    [['-q', 'a', '-n', String(MAX_LIMIT + 1)], /between 1 and 4294967295/],
    [['-q', 'a', '-n', '-3'], /whole number/],
    [['-q', 'a', '-n', '2.5'], /whole number/],
    [['-q', 'a', '-n', 'ten'], /whole number/],
    [['-q', 'a', '-q', 'b'], /given twice/],
    [['--json'], /--json only applies with --query/],
    [['-n', '3'], /--limit only applies with --query/],
    [['--help=yes'], /takes no value/],
  ];
  for (const [argv, message] of refused) {
    it(`refuses ${JSON.stringify(argv)}`, () => {
      assert.throws(() => parseArgs(argv), message);
    });
  }

  it('documents every option it accepts in --help', () => {
    assert.ok(OPTION_NAMES.length >= 9);
    for (const name of OPTION_NAMES) assert.match(HELP, new RegExp(`(^|[\\s,])${name}\\b`), `${name} is not in the help`);
  });
});

describe('trovek --query', () => {
  it('prints the ranked matches as text and score, best first', async () => {
    const { status, stdout, stderr } = await runCli(['--query', 'fb', fixture('cli-fb.txt')]);
    assert.equal(stderr, '');
    assert.equal(status, 0);
    assert.equal(stdout, 'fb\t52\nfoo_bar\t41\nfooBar\t38\n');
  });

  it('prints the match objects as JSON lines, with the file name as source', async () => {
    const { status, stdout } = await runCli(['-q', 'fb', '--json', fixture('cli-fb.txt')]);
    assert.equal(status, 0);
    const source = fixture('cli-fb.txt');
    assert.deepEqual(lines(stdout).map((line) => JSON.parse(line)), [
      { text: 'fb', source, score: 52, exact: true },
      { text: 'foo_bar', source, score: 41, exact: false },
      { text: 'fooBar', source, score: 38, exact: false },
    ]);
  });

  it('reads standard input when no file is named, with source "stdin"', async () => {
    const input = fs.readFileSync(path.join(root, fixture('cli-fb.txt')));
    const { status, stdout } = await runCli(['-q', 'fb', '--json'], { input });
    assert.equal(status, 0);
    assert.deepEqual(lines(stdout).map((line) => JSON.parse(line)).map((m) => [m.text, m.source]),
      [['fb', 'stdin'], ['foo_bar', 'stdin'], ['fooBar', 'stdin']]);
  });

  it('reads files in the order named, "-" being standard input; a duplicate keeps its first source', async () => {
    const { status, stdout } = await runCli(
      ['-q', 'fb', '--json', fixture('cli-more.txt'), '-', fixture('cli-fb.txt')], { input: 'fuzzyBar\r\nfb\r\n' });
    assert.equal(status, 0);
    const got = lines(stdout).map((line) => JSON.parse(line));
    const sourceOf = Object.fromEntries(got.map((m) => [m.text, m.source]));
    // "  fb  " of the first file is trimmed to fb and wins over the later copies.
    assert.equal(sourceOf.fb, fixture('cli-more.txt'));
    assert.equal(sourceOf.FOOBAR, fixture('cli-more.txt'));
    assert.equal(sourceOf.fizz_buzz, fixture('cli-more.txt'));
    assert.equal(sourceOf.fuzzyBar, 'stdin');
    assert.equal(sourceOf.foo_bar, fixture('cli-fb.txt'));
    assert.equal(sourceOf.fooBar, undefined, 'fooBar is a case-insensitive duplicate of FOOBAR');
    assert.equal(got.length, 5);
    assert.deepEqual(got.map((m) => m.score), [...got.map((m) => m.score)].sort((a, b) => b - a));
  });

  const limits = [[1, ['fb']], [2, ['fb', 'foo_bar']], [3, ['fb', 'foo_bar', 'fooBar']], [50, ['fb', 'foo_bar', 'fooBar']]];
  for (const [limit, expected] of limits) {
    it(`--limit ${limit} keeps the ${expected.length} best`, async () => {
      const { status, stdout } = await runCli(['-q', 'fb', '-n', String(limit), fixture('cli-fb.txt')]);
      assert.equal(status, 0);
      assert.deepEqual(lines(stdout).map((line) => line.split('\t')[0]), expected);
    });
  }

  const nothing = [['zzz'], ['rb'], ['   '], ['']];
  for (const [query] of nothing) {
    it(`exits 1 with no output when ${JSON.stringify(query)} matches nothing`, async () => {
      const { status, stdout, stderr } = await runCli(['--query', query, fixture('cli-fb.txt')]);
      assert.deepEqual({ status, stdout, stderr }, { status: 1, stdout: '', stderr: '' });
    });
  }

  it('trims the query as the index does', async () => {
    const bare = await runCli(['-q', 'fb', fixture('cli-fb.txt')]);
    const padded = await runCli(['-q', '  fb\t', fixture('cli-fb.txt')]);
    assert.equal(padded.stdout, bare.stdout);
  });

  it('ranks a real corpus file and prints only matching lines', { skip: !fs.existsSync(corpusDir) && 'corpus not found' }, async () => {
    const file = path.join(corpusDir, 'identifiers.txt');
    const { status, stdout } = await runCli(['-q', 'getElem', '-n', '30', file]);
    assert.equal(status, 0);
    const got = lines(stdout).map((line) => line.split('\t'));
    assert.equal(got.length, 30);
    const scores = got.map(([, score]) => Number(score));
    assert.deepEqual(scores, [...scores].sort((a, b) => b - a));
    for (const [text] of got) assert.ok(matchBytePositions('getElem', text).length === 7, `${text} lacks getElem in order`);
  });
});

describe('trovek errors and help', () => {
  const failures = [
    [['-q', 'a', 'test/fixtures/no-such-file.txt'], /cannot read test\/fixtures\/no-such-file\.txt: no such file/],
    [['-q', 'a', fixture('cli-fb.txt'), 'missing.txt'], /cannot read missing\.txt/],
    [['-q', 'a', 'test'], /cannot read test: is a directory/],
    [['--frobnicate'], /unknown option "--frobnicate"[\s\S]*trovek --help/],
    [['-q', 'a', '--limit', 'x'], /--limit needs a whole number/],
    [['--json', fixture('cli-fb.txt')], /--json only applies with --query/],
    // No --query and no terminal to draw a picker on.
    [[fixture('cli-fb.txt')], /no terminal for the picker/],
  ];
  for (const [args, message] of failures) {
    it(`exits 2 for ${JSON.stringify(args)}`, async () => {
      const { status, stdout, stderr } = await runCli(args);
      assert.equal(status, 2);
      assert.equal(stdout, '');
      assert.match(stderr, /^trovek: /);
      assert.match(stderr, message);
    });
  }

  it('--help prints the usage and exits 0', async () => {
    const { status, stdout } = await runCli(['--help']);
    assert.equal(status, 0);
    assert.equal(stdout, HELP);
    assert.match(stdout, /^Usage: trovek/);
  });

  it('--version prints the package version', async () => {
    const { status, stdout } = await runCli(['-V']);
    assert.equal(status, 0);
    assert.equal(stdout.trim(), require('../package.json').version);
  });
});

describe('reading lines', () => {
  it('splits chunks on newlines, wherever the chunks break', () => {
    const text = 'alpha\r\nbeta\n\ngamma é\ndelta';
    const bytes = Buffer.from(text, 'utf8');
    for (let size = 1; size <= bytes.length; size++) {
      const splitter = new LineSplitter();
      const got = [];
      for (let i = 0; i < bytes.length; i += size) got.push(...splitter.push(bytes.subarray(i, i + size)));
      got.push(...splitter.end());
      assert.deepEqual(got, ['alpha', 'beta', '', 'gamma é', 'delta'], `chunks of ${size} bytes`);
    }
  });

  it('adds lines to the index while the input is still open', async () => {
    const { TrovekIndex } = require('..');
    const index = new TrovekIndex();
    const stream = new PassThrough();
    const batches = [];
    let reportFirst;
    const firstBatch = new Promise((resolve) => { reportFirst = resolve; });
    const done = loadCandidates(index, [{ source: 'pipe', name: 'pipe', stream: () => stream }], (batch) => {
      batches.push(batch);
      reportFirst();
    });
    stream.write('fooBar\nfoo_bar\n');
    await firstBatch;
    assert.equal(index.len(), 2);
    assert.deepEqual((await index.queryAsync('fb', 10)).map((m) => [m.text, m.source]), [['foo_bar', 'pipe'], ['fooBar', 'pipe']]);
    stream.end('fb\nbuffer');
    assert.equal(await done, 4);
    assert.equal(batches.at(-1).loaded, 4);
    assert.deepEqual((await index.queryAsync('fb', 10)).map((m) => m.text), ['fb', 'foo_bar', 'fooBar']);
  });
});

describe('keys from the terminal', () => {
  const table = [
    ['abc', [{ name: 'text', text: 'abc' }]],
    ['\x1b', [{ name: 'escape' }]],
    ['\x03', [{ name: 'cancel' }]],
    ['\r', [{ name: 'enter' }]],
    ['\x1b[A\x1b[B', [{ name: 'up' }, { name: 'down' }]],
    ['\x1bOA\x1bOB', [{ name: 'up' }, { name: 'down' }]],
    ['\x1b[1;5B', [{ name: 'down' }]],
    ['\x10\x0e', [{ name: 'up' }, { name: 'down' }]],
    ['ab\x7fc', [{ name: 'text', text: 'ab' }, { name: 'backspace' }, { name: 'text', text: 'c' }]],
    ['\x15\x17', [{ name: 'clear' }, { name: 'delete-word' }]],
    ['\x1b[15~x', [{ name: 'text', text: 'x' }]], // F5 is ignored
    ['\x1bx', []], // Alt-x is ignored
    ['\x1b\x1b', [{ name: 'escape' }, { name: 'escape' }]],
    ['é\t', [{ name: 'text', text: 'é ' }]],
  ];
  for (const [chunk, expected] of table) {
    it(`decodes ${JSON.stringify(chunk)}`, () => {
      assert.deepEqual(decodeKeys(chunk), expected);
    });
  }
});

describe('highlight positions', () => {
  const table = [
    // query, text, highlighted characters
    ['fb', 'foo_bar', [0, 4]],
    ['fb', 'fooBar', [0, 3]],
    ['FB', 'foo_bar', [0, 4]],
    ['fb', 'buffer', []], // no b after the f
    ['ab', 'xaxxab', [4, 5]], // a run beats an early lone byte
    ['abc', 'a_bc_abc', [0, 2, 3]], // the first byte and a word start beat a later run
    ['db', 'dxb_b', [0, 4]], // a word start beats the nearer b
    ['mr', 'main_router', [0, 5]],
    ['sc', 'src/screen.js', [0, 2]], // the first byte's bonus outweighs a short gap
    ['é', 'café', [3]],
    ['aé', 'cafés', [1, 3]], // é is two bytes: the index counts characters
    ['fs', 'cafés', [2, 4]],
    ['x', 'é', []],
    ['', 'abc', []],
    ['abcd', 'abc', []],
  ];
  for (const [query, text, expected] of table) {
    it(`${JSON.stringify(query)} in ${JSON.stringify(text)}`, () => {
      assert.deepEqual(matchCharIndexes(query, text), expected);
    });
  }

  // Whatever the placement, the highlighted bytes are the query's bytes in order.
  function assertInOrder(query, text) {
    const needle = Buffer.from(query, 'utf8');
    const hay = Buffer.from(text, 'utf8');
    const positions = matchBytePositions(query, text);
    const fold = (b) => (b >= 0x41 && b <= 0x5a ? b + 0x20 : b);
    assert.equal(positions.length, needle.length, `${query} in ${text}`);
    positions.forEach((p, i) => {
      assert.equal(fold(hay[p]), fold(needle[i]), `${query} in ${text} at ${p}`);
      if (i > 0) assert.ok(p > positions[i - 1]);
    });
  }

  it('marks the query bytes in order, in corpus texts', () => {
    const file = fs.existsSync(corpusDir) ? path.join(corpusDir, 'paths.txt') : path.join(root, fixture('cli-paths.txt'));
    const texts = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).filter((_, i) => i % 97 === 0).slice(0, 400);
    let seed = 7;
    const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
    for (const text of texts) {
      // A query made of some of the text's characters, in order, some upper-cased.
      const chars = Array.from(text);
      const picked = chars.filter(() => random(4) === 0).slice(0, 12);
      const query = picked.map((ch) => (random(2) ? ch.toUpperCase() : ch)).join('').replace(/[^\x00-\x7f]/g, '');
      if (query.trim() !== query || query === '') continue;
      assertInOrder(query, text);
    }
  });

  it('still marks the bytes of a very long text (leftmost placement)', () => {
    const text = `${'x'.repeat(20000)}/alpha_beta_${'y'.repeat(20000)}`;
    assertInOrder('alphabeta', text);
  });
});

describe('screen', () => {
  const size = { columns: 30, rows: 6 };
  const state = (over) => ({
    query: 'fb', matchedQuery: 'fb', selected: 0, loaded: 4, loading: false, latencyMs: 1.5, error: undefined,
    matches: [{ text: 'foo_bar' }, { text: 'fooBar' }], ...over,
  });

  it('shows the prompt, the count, the latency and the matches, the chosen one marked', () => {
    const screen = readScreen(renderScreen(state({ selected: 1 }), size));
    assert.deepEqual(screen.map((line) => line.text), ['> fb', '  4 candidates  1.5 ms', '  foo_bar', '> fooBar']);
    assert.deepEqual(screen.slice(2).map(highlightedText), ['fb', 'fB']);
    assert.deepEqual(screen[2].highlighted, [2, 6]);
    assert.equal(screen[3].bold, true);
    assert.equal(screen[2].bold, false);
  });

  it('says when candidates are still loading', () => {
    const screen = readScreen(renderScreen(state({ loading: true }), { ...size, columns: 60 }));
    assert.match(screen[1].text, /^ {2}4 candidates, loading… {2}1\.5 ms$/);
  });

  it('shows only the matches that fit', () => {
    const matches = Array.from({ length: 10 }, (_, i) => ({ text: `fb${i}` }));
    const screen = readScreen(renderScreen(state({ matches }), size));
    assert.deepEqual(screen.slice(2).map((line) => line.text.trim()), ['> fb0', 'fb1', 'fb2', 'fb3']);
  });

  it('cuts long lines to the width, without highlighting the ellipsis', () => {
    // The b falls where the ellipsis goes.
    const text = `f${'x'.repeat(size.columns - 4)}b${'y'.repeat(20)}`;
    const screen = readScreen(renderScreen(state({ matches: [{ text }] }), size));
    assert.equal(Array.from(screen[2].text).length, size.columns);
    assert.ok(screen[2].text.endsWith('x…'));
    assert.deepEqual(highlightedText(screen[2]), 'f');
  });

  it('shows control characters of a candidate as "?" and never sends them', () => {
    const text = 'f\x1b[2Jb\x07\x9b';
    const raw = renderScreen(state({ matches: [{ text }] }), size);
    assert.ok(!raw.includes('\x1b[2J'));
    assert.ok(!raw.includes('\x07') && !raw.includes('\x9b'));
    const screen = readScreen(raw);
    assert.equal(screen[2].text, '> f?[2Jb??');
    assert.deepEqual(highlightedText(screen[2]), 'fb');
  });
});

describe('picker logic', () => {
  // A terminal that records frames, and an index whose answers the test releases.
  function harness() {
    const frames = [];
    let onData;
    const terminal = {
      size: () => ({ columns: 40, rows: 8 }),
      write: (text) => frames.push(text),
      onData: (listener) => { onData = listener; },
      onResize: () => {},
      closed: false,
      close() { this.closed = true; },
    };
    const pending = [];
    const index = {
      queryAsync(query, limit) {
        return new Promise((resolve) => pending.push({ query, limit, resolve }));
      },
    };
    let finishLoad;
    const load = (onBatch) => new Promise((resolve) => { finishLoad = (n) => { onBatch({ loaded: n }); resolve(); }; });
    const result = runPicker({ index, load, terminal });
    const screen = () => readScreen(frames.at(-1)).map((line) => line.text);
    const settle = () => new Promise((resolve) => setImmediate(resolve));
    return { type: (chunk) => onData(chunk), pending, result, screen, settle, terminal, finishLoad: (n) => finishLoad(n) };
  }
  const answer = (...texts) => texts.map((text) => ({ text, source: 'stdin', score: 10, exact: false }));

  it('drops the answer of a query that a newer one overtook', async () => {
    const h = harness();
    h.type('f');
    h.type('b');
    assert.deepEqual(h.pending.map((p) => p.query), ['f', 'fb']);
    assert.equal(h.pending[1].limit, 6, 'asks for as many matches as fit under the two header lines');
    h.pending[1].resolve(answer('foo_bar', 'fooBar'));
    await h.settle();
    h.pending[0].resolve(answer('stale'));
    await h.settle();
    assert.deepEqual(h.screen().slice(2), ['> foo_bar', '  fooBar']);
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, choice: 'foo_bar' });
    assert.equal(h.terminal.closed, true);
  });

  it('moves with Up and Down within the matches and prints the chosen one', async () => {
    const h = harness();
    h.type('o');
    h.pending[0].resolve(answer('one', 'two', 'three'));
    await h.settle();
    h.type('\x1b[B\x1b[B\x1b[B\x1b[A');
    assert.deepEqual(h.screen().slice(2), ['  one', '> two', '  three']);
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, choice: 'two' });
  });

  const cancels = [['Esc', '\x1b'], ['Ctrl-C', '\x03']];
  for (const [name, chunk] of cancels) {
    it(`${name} cancels with 130`, async () => {
      const h = harness();
      h.type('o');
      h.pending[0].resolve(answer('one'));
      await h.settle();
      h.type(chunk);
      assert.deepEqual(await h.result, { code: 130 });
      assert.equal(h.terminal.closed, true);
    });
  }

  it('ignores Enter while nothing matches', async () => {
    const h = harness();
    h.type('zz');
    h.pending[0].resolve([]);
    await h.settle();
    h.type('\r');
    h.type('\x7f\x7f');
    assert.equal(h.screen()[0], '>');
    h.type('\x03');
    assert.deepEqual(await h.result, { code: 130 });
  });

  it('asks again when more candidates arrive, and keeps the cursor on its line', async () => {
    const h = harness();
    h.type('o');
    h.pending[0].resolve(answer('one', 'two'));
    await h.settle();
    h.type('\x1b[B');
    h.finishLoad(3);
    assert.equal(h.pending.length, 2);
    assert.equal(h.pending[1].query, 'o');
    h.pending[1].resolve(answer('zero', 'one', 'two'));
    await h.settle();
    assert.match(h.screen()[1], /^ {2}3 candidates {2}[0-9.]+ ms$/);
    assert.deepEqual(h.screen().slice(2), ['  zero', '  one', '> two']);
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, choice: 'two' });
  });
});
