'use strict';
// The `trovek` command without a terminal: options, input reading, the
// --filter mode end to end, and the picker's parts (keys, highlight, screen,
// the query/answer logic) on their own.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PassThrough } = require('node:stream');

const { parseArgs, HELP, MAX_LIMIT, OPTION_NAMES } = require('../lib/cli/args');
const { decodeKeys } = require('../lib/cli/keys');
const { renderScreen, frameText } = require('../lib/cli/screen');
const { runPicker, COUNT_LIMIT } = require('../lib/cli/picker');
const { loadLines } = require('../lib/cli/input');
const { bestMatches } = require('../lib/cli/ranking');
const { readScreen, highlightedText } = require('./fixtures/cli-screen');

const root = path.resolve(__dirname, '..');
const bin = path.join(root, 'bin', 'trovek.js');
const fixture = (name) => path.join('test', 'fixtures', name);
const corpusDir = path.resolve(root, '..', 'shared', 'corpus');

// Runs the command in its own session, so it never finds a controlling
// terminal: the picker cannot open by accident and wait for keys.
// `stdinFd`: a descriptor the command gets as its standard input instead of a pipe.
function runCli(args, { input, stdinFd } = {}) {
  return new Promise((resolve, reject) => {
    const stdio = [stdinFd ?? 'pipe', 'pipe', 'pipe'];
    const child = spawn(process.execPath, [bin, ...args], { cwd: root, detached: true, stdio });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (d) => { stdout += d; });
    child.stderr.setEncoding('utf8').on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, stdout, stderr }));
    if (stdinFd !== undefined) return;
    // A command that exits before it reads its input (a usage error) closes the pipe.
    child.stdin.on('error', (err) => { if (err.code !== 'EPIPE') reject(err); });
    if (input instanceof fs.ReadStream) input.pipe(child.stdin);
    else child.stdin.end(input ?? '');
  });
}

const lines = (text) => text.split('\n').filter((line) => line !== '');

// An index of these lines, kept as given.
async function indexOf(texts) {
  const { TrovekIndex } = require('..');
  const index = new TrovekIndex();
  await index.addLinesAsync(Buffer.from(texts.join('\n')), { asGiven: true, end: true });
  return index;
}

// The characters the screen lights on a row of `text` with these positions.
function litText(text, positions) {
  const frame = renderScreen({
    query: '', cursor: 0, view: [{ text, key: 0, positions }], selected: 1, top: 0, matched: 1, loaded: 1,
    loading: false, multi: false, marked: new Map(),
  }, { columns: 100000, rows: 4 });
  return highlightedText(readScreen(frameText(frame, { rows: 4 }))[2]);
}

// Whether `text` holds the query's characters in order, ASCII letters in either case.
function holdsInOrder(query, text) {
  const fold = (ch) => (/[A-Z]/.test(ch) ? ch.toLowerCase() : ch);
  let at = 0;
  const chars = Array.from(text, fold);
  for (const ch of Array.from(query, fold)) {
    while (at < chars.length && chars[at] !== ch) at++;
    if (at++ >= chars.length) return false;
  }
  return true;
}

describe('option parsing', () => {
  const base = {
    filter: undefined, query: undefined, limit: undefined, score: false, json: false, multi: false, height: undefined,
    printQuery: false, select1: false, exit0: false, exact: false, noExtended: false, scheme: 'auto', tiebreak: 'index', help: false,
    version: false, files: [],
  };
  const accepted = [
    [['a.txt', 'b.txt'], { files: ['a.txt', 'b.txt'] }],
    [['--filter', 'fb'], { filter: 'fb' }],
    [['--filter=fb', '--limit=3'], { filter: 'fb', limit: 3 }],
    [['-f', 'fb', '-n', '7', '--json'], { filter: 'fb', limit: 7, json: true }],
    [['-ffb', '-n7', '--score'], { filter: 'fb', limit: 7, score: true }],
    [['-f', '-x'], { filter: '-x' }], // a value may start with a dash
    [['--filter='], { filter: '' }],
    [['-f', 'x', '-', 'a.txt'], { filter: 'x', files: ['-', 'a.txt'] }],
    [['--', '-f', '--json'], { files: ['-f', '--json'] }],
    [['-hV'], { help: true, version: true }],
    [['-f', 'x', '-n', String(MAX_LIMIT)], { filter: 'x', limit: MAX_LIMIT }],
    [['-q', 'main', '-m'], { query: 'main', multi: true }],
    [['-m1q', 'x'], { multi: true, select1: true, query: 'x' }], // bundled flags, then a value
    [['-0', '--print-query'], { exit0: true, printQuery: true }],
    [['--height', '10'], { height: { value: 10, percent: false } }],
    [['--height=40%'], { height: { value: 40, percent: true } }],
    [['--tiebreak=length'], { tiebreak: 'length' }],
    [['--scheme', 'path'], { scheme: 'path' }],
    [['--scheme=default'], { scheme: 'default' }],
    [['-e', '+x'], { exact: true, noExtended: true }],
    [['--exact', '--no-extended', '-f', '+x'], { exact: true, noExtended: true, filter: '+x' }],
    [['+y'], { files: ['+y'] }], // not an option: a file name
    [['--tiebreak', 'index', '-f', 'a', '--print-query'], { tiebreak: 'index', filter: 'a', printQuery: true }],
  ];
  for (const [argv, expected] of accepted) {
    it(`accepts ${JSON.stringify(argv)}`, () => {
      assert.deepEqual(parseArgs(argv), { ...base, ...expected });
    });
  }

  const refused = [
    [['--bogus'], /unknown option "--bogus"/],
    [['--scheme', 'fuzzy'], /--scheme must be one of auto, default, smart, path, not "fuzzy"/],
    [['-x'], /unknown option "-x"/],
    [['-hx'], /unknown option "-x"/],
    [['--filter'], /"--filter" needs a value/],
    [['-f', 'a', '--limit'], /"--limit" needs a value/],
    [['-f', 'a', '-n', '0'], /between 1 and 4294967295/],
    [['-f', 'a', '-n', String(MAX_LIMIT + 1)], /between 1 and 4294967295/],
    [['-f', 'a', '-n', '-3'], /whole number/],
    [['-f', 'a', '-n', '2.5'], /whole number/],
    [['-f', 'a', '-n', 'ten'], /whole number/],
    [['-f', 'a', '-f', 'b'], /given twice/],
    [['-q', 'a', '--query=b'], /given twice/],
    [['--json'], /--json only applies with --filter/],
    [['--score'], /--score only applies with --filter/],
    [['-n', '3'], /--limit only applies with --filter/],
    [['-f', 'a', '--json', '--score'], /one of --json and --score/],
    [['-f', 'a', '-q', 'b'], /--query is for the picker/],
    [['-f', 'a', '-m'], /--multi is for the picker/],
    [['-f', 'a', '-1'], /--select-1 is for the picker/],
    [['--height', '2'], /at least 3 rows/],
    [['--height', '0%'], /1% to 100%/],
    [['--height', 'tall'], /N or N%/],
    [['--tiebreak=begin'], /one of index, length/],
    [['--help=yes'], /takes no value/],
  ];
  for (const [argv, message] of refused) {
    it(`refuses ${JSON.stringify(argv)}`, () => {
      assert.throws(() => parseArgs(argv), message);
    });
  }

  it('documents every option it accepts in --help', () => {
    assert.ok(OPTION_NAMES.length >= 21);
    const escaped = (name) => name.replace(/[+]/g, '\\+');
    for (const name of OPTION_NAMES) {
      assert.match(HELP, new RegExp(`(^|[\\s,])${escaped(name)}\\b`), `${name} is not in the help`);
    }
  });
});

describe('trovek --filter', () => {
  it('prints the matching lines, plain, best first', async () => {
    const { status, stdout, stderr } = await runCli(['--filter', 'fb', fixture('cli-fb.txt')]);
    assert.equal(stderr, '');
    assert.equal(status, 0);
    assert.equal(stdout, 'fb\nfoo_bar\nfooBar\n');
  });

  it('adds the score with --score', async () => {
    const { status, stdout } = await runCli(['-f', 'fb', '--score', '--scheme', 'default', fixture('cli-fb.txt')]);
    assert.equal(status, 0);
    assert.equal(stdout, 'fb\t52\nfoo_bar\t41\nfooBar\t38\n');
  });

  it('prints the match objects as JSON lines, with the file name as source', async () => {
    const { status, stdout } = await runCli(['-f', 'fb', '--json', '--scheme=default', fixture('cli-fb.txt')]);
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
    const { status, stdout } = await runCli(['-f', 'fb', '--json'], { input });
    assert.equal(status, 0);
    assert.deepEqual(lines(stdout).map((line) => JSON.parse(line)).map((m) => [m.text, m.source]),
      [['fb', 'stdin'], ['foo_bar', 'stdin'], ['fooBar', 'stdin']]);
  });

  it('keeps every line as given, in the order the files are named ("-" is standard input)', async () => {
    // cli-more.txt holds FOOBAR, fizz_buzz and "  fb  "; stdin ends without a newline.
    const { status, stdout } = await runCli(
      ['-f', 'fb', '--json', fixture('cli-more.txt'), '-', fixture('cli-fb.txt')], { input: 'fuzzyBar\r\nfb\r\nFOOBAR' });
    assert.equal(status, 0);
    const got = lines(stdout).map((line) => JSON.parse(line));
    const more = fixture('cli-more.txt');
    const fb = fixture('cli-fb.txt');
    // Nothing is trimmed or folded: case variants and repeats are lines of their own.
    const bySource = (source) => got.filter((m) => m.source === source).map((m) => m.text).sort();
    assert.deepEqual(bySource(more), ['  fb  ', 'FOOBAR', 'fizz_buzz']);
    assert.deepEqual(bySource('stdin'), ['FOOBAR', 'fb', 'fuzzyBar']);
    assert.deepEqual(bySource(fb), ['fb', 'fooBar', 'foo_bar']);
    assert.deepEqual(got.map((m) => m.score), [...got.map((m) => m.score)].sort((a, b) => b - a));
    // Equal scores keep input order: the first file's FOOBAR before stdin's.
    const foobars = got.filter((m) => m.text === 'FOOBAR').map((m) => m.source);
    assert.deepEqual(foobars, [more, 'stdin']);
  });

  it('keeps lines that differ only in case, and finds non-ASCII ones as typed', async () => {
    const input = 'Makefile\nmakefile\nCAFÉ/menu.txt\ncafé/menu.txt\n';
    const makefile = await runCli(['-f', 'makefile'], { input });
    assert.deepEqual(lines(makefile.stdout), ['makefile', 'Makefile']);
    const cafe = await runCli(['-f', 'CAFÉ'], { input });
    assert.deepEqual(lines(cafe.stdout), ['CAFÉ/menu.txt']);
  });

  const limits = [[1, ['fb']], [2, ['fb', 'foo_bar']], [3, ['fb', 'foo_bar', 'fooBar']], [50, ['fb', 'foo_bar', 'fooBar']]];
  for (const [limit, expected] of limits) {
    it(`--limit ${limit} keeps the ${expected.length} best`, async () => {
      const { status, stdout } = await runCli(['-f', 'fb', '-n', String(limit), fixture('cli-fb.txt')]);
      assert.equal(status, 0);
      assert.deepEqual(lines(stdout), expected);
    });
  }

  const nothing = [['zzz'], ['rb']];
  for (const [query] of nothing) {
    it(`exits 1 with no output when ${JSON.stringify(query)} matches nothing`, async () => {
      const { status, stdout, stderr } = await runCli(['--filter', query, fixture('cli-fb.txt')]);
      assert.deepEqual({ status, stdout, stderr }, { status: 1, stdout: '', stderr: '' });
    });
  }

  it('prints every line in input order for an empty query, as fzf does', async () => {
    for (const query of ['', '   ']) {
      const { status, stdout } = await runCli(['-f', query, fixture('cli-fb.txt')]);
      assert.equal(status, 0);
      assert.equal(stdout, fs.readFileSync(path.join(root, fixture('cli-fb.txt')), 'utf8'));
    }
    assert.deepEqual(await runCli(['-f', '', '-n', '2', fixture('cli-fb.txt')]), { status: 0, stdout: 'fb\nfooBar\n', stderr: '' });
    assert.equal((await runCli(['-f', ''], { input: '' })).status, 1);
  });

  it('prints the query first with --print-query, even when nothing matched', async () => {
    assert.deepEqual(await runCli(['-f', 'fb', '-n', '1', '--print-query', fixture('cli-fb.txt')]), { status: 0, stdout: 'fb\nfb\n', stderr: '' });
    assert.deepEqual(await runCli(['-f', 'zzz', '--print-query', fixture('cli-fb.txt')]), { status: 1, stdout: 'zzz\n', stderr: '' });
  });

  it('scores by the path scheme when most lines hold a slash, else by the smart one', async () => {
    const deep = 'test/built-ins/Object/seal/configurable-attribute-all-own-properties-set-from-true-to-false-property-are-unaltered.js';
    const meant = 'src/class-elements/grammar-privatename-whitespace-error-static-field.case';
    const paths = `${deep}\n${meant}\nREADME\n`;
    assert.deepEqual(lines((await runCli(['-f', 'gra', '--scheme', 'default'], { input: paths })).stdout), [deep, meant]);
    for (const args of [[], ['--scheme', 'path'], ['--scheme=auto']]) {
      assert.deepEqual(lines((await runCli(['-f', 'gra', ...args], { input: paths })).stdout), [meant, deep], args.join(' '));
    }
    // Without slashes: smart case, so a lower-case query scores both cases alike.
    const names = 'ppp_defs\nPPP_CHAP\n';
    const scores = (args) => runCli(['-f', 'ppp', '--score', ...args], { input: names })
      .then(({ stdout }) => lines(stdout).map((line) => Number(line.split('\t')[1])));
    const [first, second] = await scores([]);
    assert.equal(first, second);
    assert.deepEqual(await scores(['--scheme', 'smart']), [first, second]);
    const [byCase, other] = await scores(['--scheme', 'default']);
    assert.ok(byCase > other);
  });

  it('puts shorter lines first among equal scores with --tiebreak=length', async () => {
    const input = '/usr/include/c++/12/tr1/stdio.h\n/usr/include/stdio.h\nsrc/stdio.h\n';
    const byIndex = await runCli(['-f', 'stdio.h', '--score', '--scheme', 'default'], { input });
    const scores = lines(byIndex.stdout).map((line) => line.split('\t'));
    assert.equal(new Set(scores.map(([, score]) => score)).size, 1, 'the fixture needs equal scores');
    assert.deepEqual(scores.map(([text]) => text), ['/usr/include/c++/12/tr1/stdio.h', '/usr/include/stdio.h', 'src/stdio.h']);
    const byLength = await runCli(['-f', 'stdio.h', '--tiebreak=length', '--scheme', 'default'], { input });
    assert.deepEqual(lines(byLength.stdout), ['src/stdio.h', '/usr/include/stdio.h', '/usr/include/c++/12/tr1/stdio.h']);
  });

  // A named regular file is searched in blocks straight from the file; standard input
  // goes through an index. Both must print the same. The file's start misleads --scheme
  // auto's first guess (its first 64 KB hold no slash, or only slashes), so the whole
  // file's decision must take over.
  it('prints for a named file what it prints for the same lines on standard input', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-cli-file-'));
    const names = Array.from({ length: 4000 }, (_, i) => `gra_name_${i % 37}_Grammar${i % 11}${i % 5 === 0 ? '\r' : ''}`);
    const paths = Array.from({ length: 12000 }, (_, i) => `src/gr${i % 13}/am/${i % 7 ? 'grammar' : 'GRAM'}-é${i % 17}.case`);
    const files = {
      'slashes after the start': [...names, '', ...paths].join('\n'),
      'no slashes after the start': [...paths.slice(0, 3000), ...names, ...names, ...names, ...names.slice(0, 10)].join('\n'),
    };
    try {
      for (const [name, text] of Object.entries(files)) {
        const file = path.join(dir, `${name.replace(/ /g, '-')}.txt`);
        fs.writeFileSync(file, text);
        // The two schemes must answer this file differently (in order or in scores), or the
        // check below shows nothing.
        const smart = await runCli(['-f', 'gra', '-n', '30', '--score', '--scheme', 'smart', file]);
        const byPath = await runCli(['-f', 'gra', '-n', '30', '--score', '--scheme', 'path', file]);
        assert.notEqual(smart.stdout, byPath.stdout, name);
        const cases = [
          ['gra', '-n', '30'], ['gra', '--score'], ['gram case$', '-n', '50'], ['é1', '-n', '5', '--score'],
          ['gra !src', '-n', '10'], ['Grammar', '+x', '-n', '7'], ['zzz'], ['gra', '--scheme', 'default', '-n', '25'],
          ['gra', '--tiebreak=length', '-n', '40'], ['gram é', '--tiebreak=length', '--score'],
        ];
        for (const [query, ...args] of cases) {
          const fromFile = await runCli(['-f', query, ...args, file]);
          const fromStdin = await runCli(['-f', query, ...args], { input: fs.createReadStream(file) });
          assert.deepEqual(fromFile, fromStdin, `${name}: -f ${query} ${args.join(' ')}`);
        }
        // Standard input redirected from the file is searched as the file, from where its
        // position stands (here past the first 70,000 bytes, read before).
        for (const skipped of [0, 70000]) {
          const fd = fs.openSync(file, 'r');
          try {
            if (skipped > 0) fs.readSync(fd, Buffer.alloc(skipped), 0, skipped, null);
            const redirected = await runCli(['-f', 'gra', '-n', '30', '--json'], { stdinFd: fd });
            const rest = fs.readFileSync(file).subarray(skipped);
            assert.deepEqual(redirected, await runCli(['-f', 'gra', '-n', '30', '--json'], { input: rest }), `${name}, from byte ${skipped}`);
          } finally {
            fs.closeSync(fd);
          }
        }
        const json = await runCli(['-f', 'gram', '-n', '3', '--json', file]);
        assert.deepEqual(lines(json.stdout).map((line) => JSON.parse(line).source), [file, file, file]);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it('trims the query as the index does', async () => {
    const bare = await runCli(['-f', 'fb', fixture('cli-fb.txt')]);
    const padded = await runCli(['-f', '  fb\t', fixture('cli-fb.txt')]);
    assert.equal(padded.stdout, bare.stdout);
  });

  it('prints a path that a shell can use as it is', async () => {
    // The example: cat "$(git ls-files | trovek -f readme -n 1)".
    const { stdout } = await runCli(['-f', 'clipaths', '-n', '1'], { input: `${fixture('cli-paths.txt')}\nREADME.md\n` });
    assert.equal(fs.readFileSync(path.join(root, stdout.trim()), 'utf8').length > 0, true);
  });

  it('ranks a real corpus file and prints only matching lines', { skip: !fs.existsSync(corpusDir) && 'corpus not found' }, async () => {
    const file = path.join(corpusDir, 'identifiers.txt');
    const { status, stdout } = await runCli(['-f', 'getElem', '-n', '30', '--score', file]);
    assert.equal(status, 0);
    const got = lines(stdout).map((line) => line.split('\t'));
    assert.equal(got.length, 30);
    const scores = got.map(([, score]) => Number(score));
    assert.deepEqual(scores, [...scores].sort((a, b) => b - a));
    for (const [text] of got) assert.ok(holdsInOrder('getElem', text), `${text} lacks getElem in order`);
  });
});

describe('the query syntax', () => {
  // fzf's extended search by default; -e makes plain words substrings; +x one needle.
  const table = [
    [['-f', 'comp butt'], ['src/components/Button.tsx']],
    [['-f', 'butt comp'], ['src/components/Button.tsx']],
    [['+x', '-f', 'comp butt'], []],
    [['--no-extended', '-f', 'a b'], ['a b']],
    [['-f', 'a\\ b'], ['a b']],
    [['-f', 'a b'], ['a b', 'ab']],
    [['-f', '!src !md$'], ['lib/button_utils.js', 'a b', 'ab']],
    [['-f', "'tton_"], ['lib/button_utils.js']],
    [['-f', '^src card | butt'], ['src/components/Button.tsx', 'src/components/Card.tsx']],
    [['-e', '-f', 'ab'], ['ab']],
    [['--exact', '-f', "'bttn", '--scheme=default'], ['lib/button_utils.js', 'src/components/Button.tsx']],
    [['--exact', '-f', "'bttn"], ['src/components/Button.tsx', 'lib/button_utils.js']], // paths: the path scheme's order
    [['-f', '!'], lines(fs.readFileSync(path.join(root, fixture('cli-words.txt')), 'utf8'))],
  ];
  for (const [args, expected] of table) {
    it(`${JSON.stringify(args)} prints ${expected.length} lines`, async () => {
      const { status, stdout, stderr } = await runCli([...args, fixture('cli-words.txt')]);
      assert.equal(stderr, '');
      assert.equal(status, expected.length > 0 ? 0 : 1);
      assert.deepEqual(lines(stdout), expected);
    });
  }

  // A single plain word goes to the index as one needle (its searches then refine the
  // previous keystroke's); it must answer exactly as the extended syntax does.
  it('asks a single plain word as one needle, with the same answer', async () => {
    const sent = [];
    const recording = {
      len: () => 0,
      queryAsync: (query, limit, options) => { sent.push(options && options.syntax); return []; },
    };
    const cases = [['fb', undefined], ['  fb ', undefined], ['Fb.x', undefined], ['fb x', 'extended'], ["'fb", 'extended'],
      ['^fb', 'extended'], ['fb$', 'extended'], ['!fb', 'extended'], ['|', 'extended'], ['a\\ b', 'extended']];
    for (const [query] of cases) await bestMatches(recording, query, 5, { syntax: 'extended' });
    assert.deepEqual(sent, cases.map(([, syntax]) => syntax));
    sent.length = 0;
    await bestMatches(recording, 'fb', 5, { syntax: 'exact' });
    assert.deepEqual(sent, ['exact'], 'a word of the exact syntax is a substring: not one fuzzy needle');

    const file = fs.existsSync(corpusDir) ? path.join(corpusDir, 'paths.txt') : path.join(root, fixture('cli-paths.txt'));
    const texts = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).slice(0, 20000);
    const { TrovekIndex } = require('..');
    const index = new TrovekIndex();
    await index.addLinesAsync(Buffer.from(texts.join('\n')), { asGiven: true, end: true });
    for (const word of ['s', 'src', 'SrcUtil', 'idx.ts', 'tEST', 'a_b', 'é', 'c++', 'mainjs']) {
      for (const scheme of ['default', 'smart', 'path']) {
        for (const tiebreak of ['index', 'length']) {
          const options = { scheme, tiebreak, positions: true };
          assert.deepEqual(await index.queryAsync(word, 40, options), await index.queryAsync(word, 40, { ...options, syntax: 'extended' }),
            `${word} ${scheme} ${tiebreak}`);
        }
      }
    }
  });

  it('highlights the words a match shows, not the operators or exclusions', async () => {
    // query, syntax, line, the characters lit
    const cases = [
      ['comp butt', 'extended', 'src/components/Button.tsx', 'compButt'],
      ["'src ^lib md$ !test | x", 'extended', 'lib/src/readme.md', 'libsrcmd'],
      ['a\\ b  c', 'extended', 'xya bxc', 'a bc'],
      ['a b', undefined, 'xa by', 'a b'],
      ['fb', 'exact', 'src/fb.js', 'fb'],
    ];
    for (const [query, syntax, text, expected] of cases) {
      const index = await indexOf([text]);
      const [match] = await bestMatches(index, query, 1, { syntax, positions: true });
      assert.ok(match, `${query} matches ${text}`);
      assert.equal(litText(text, match.positions), expected, query);
    }
  });
});

describe('the length tie-break over the index', () => {
  it('keeps the whole group of the last score, however many ties there are', async () => {
    const { TrovekIndex } = require('..');
    const index = new TrovekIndex();
    // Hundreds of lines that tie, longest first, among a few that score otherwise.
    const texts = [...Array.from({ length: 300 }, (_, i) => `key/${'a'.repeat(300 - i)}`), 'key', 'a/k/e/y', 'k_e_y/b'];
    await index.addLinesAsync(Buffer.from(`${texts.join('\n')}\n`), { asGiven: true });
    const all = await index.queryAsync('key', 1000);
    assert.ok(all.filter((m) => m.score === all[1].score).length >= 300, 'the fixture needs a large tie');
    // The definition: by score, then length, then input order (a stable sort).
    const expected = [...all].sort((a, b) => b.score - a.score || a.text.length - b.text.length);
    for (const limit of [1, 2, 3, 50, 302, 303, 1000]) {
      assert.deepEqual((await bestMatches(index, 'key', limit, { tiebreak: 'length' })).map((m) => m.text),
        expected.slice(0, limit).map((m) => m.text), `limit ${limit}`);
    }
    assert.deepEqual((await bestMatches(index, 'key', 1000, { tiebreak: 'index' })).map((m) => m.text), all.map((m) => m.text));
  });
});

describe('trovek errors and help', () => {
  const failures = [
    [['-f', 'a', 'test/fixtures/no-such-file.txt'], /cannot read test\/fixtures\/no-such-file\.txt: no such file/],
    [['-f', 'a', fixture('cli-fb.txt'), 'missing.txt'], /cannot read missing\.txt/],
    [['-f', 'a', 'test'], /cannot read test: is a directory/],
    [['--frobnicate'], /unknown option "--frobnicate"[\s\S]*trovek --help/],
    [['-f', 'a', '--limit', 'x'], /--limit needs a whole number/],
    [['--json', fixture('cli-fb.txt')], /--json only applies with --filter/],
    // No --filter and no terminal to draw a picker on.
    [[fixture('cli-fb.txt')], /no terminal for the picker/],
    [['-q', 'fb', fixture('cli-fb.txt')], /no terminal for the picker/],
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

  it('--select-1 and --exit-0 decide without a terminal when they can', async () => {
    const file = fixture('cli-fb.txt');
    assert.deepEqual(await runCli(['-1', '-q', 'buf', file]), { status: 0, stdout: 'buffer\n', stderr: '' });
    assert.deepEqual(await runCli(['-0', '-q', 'zzz', file]), { status: 1, stdout: '', stderr: '' });
    assert.deepEqual(await runCli(['-0', '--print-query', '-q', 'zzz', file]), { status: 1, stdout: 'zzz\n', stderr: '' });
    assert.deepEqual(await runCli(['-1', '--print-query', '-q', 'buf', file]), { status: 0, stdout: 'buf\nbuffer\n', stderr: '' });
    // More than one match: the picker is needed, and there is no terminal.
    const many = await runCli(['-1', '-q', 'fb', file]);
    assert.equal(many.status, 2);
    assert.match(many.stderr, /no terminal for the picker/);
  });

  it('--help prints the usage and exits 0', async () => {
    const { status, stdout } = await runCli(['--help']);
    assert.equal(status, 0);
    assert.equal(stdout, HELP);
    assert.match(stdout, /^Usage: trovek/);
    assert.match(stdout, /fzf/);
  });

  it('--version prints the package version', async () => {
    const { status, stdout } = await runCli(['-V']);
    assert.equal(status, 0);
    assert.equal(stdout.trim(), require('../package.json').version);
  });
});

describe('reading lines', () => {
  it('adds the lines to the index as given while the input is still open, closing each input\'s last line', async () => {
    const { TrovekIndex } = require('..');
    const index = new TrovekIndex();
    const stream = new PassThrough();
    const batches = [];
    let reportFirst;
    const firstBatch = new Promise((resolve) => { reportFirst = resolve; });
    const done = loadLines(index, [
      { source: 'pipe', name: 'pipe', stream: () => stream },
      { source: 'file', name: 'file', stream: () => [Buffer.from('Fb\r\n fb')] },
    ], (batch) => {
      batches.push(batch);
      reportFirst();
    });
    stream.write('fooBar\nfoo_bar\nfoo');
    await firstBatch;
    assert.equal(index.len(), 2);
    assert.deepEqual((await index.queryAsync('fb', 10)).map((m) => [m.text, m.source]), [['foo_bar', 'pipe'], ['fooBar', 'pipe']]);
    stream.end('Bar\nfb\nbuffer');
    assert.equal(await done, 7);
    assert.equal(batches.at(-1).loaded, 7);
    assert.deepEqual(index.textsAt(0, 10), ['fooBar', 'foo_bar', 'fooBar', 'fb', 'buffer', 'Fb', ' fb']);
    assert.deepEqual((await index.queryAsync('fb', 1, {})).map((m) => [m.text, m.source]), [['fb', 'pipe']]);
  });

  it('reads a file through one reused buffer, in the order of its bytes', { skip: !fs.existsSync(corpusDir) && 'corpus not found' }, async () => {
    const { TrovekIndex } = require('..');
    const { openInputs } = require('../lib/cli/input');
    const file = path.join(corpusDir, 'paths.txt');
    const index = new TrovekIndex();
    await loadLines(index, openInputs([file]));
    const expected = fs.readFileSync(file, 'utf8').split('\n');
    if (expected.at(-1) === '') expected.pop();
    assert.equal(index.len(), expected.length);
    const got = index.textsAt(0, expected.length);
    for (let i = 0; i < got.length; i += 997) assert.equal(got[i], expected[i], `line ${i}`);
    assert.deepEqual(got.slice(-3), expected.slice(-3));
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
    ['é\t', [{ name: 'text', text: 'é' }, { name: 'tab' }]],
    ['\x1b[Z', [{ name: 'shift-tab' }]],
    ['\x1b[D\x1b[C\x02\x06', [{ name: 'left' }, { name: 'right' }, { name: 'left' }, { name: 'right' }]],
    ['\x1b[H\x1b[F\x01\x05', [{ name: 'home' }, { name: 'end' }, { name: 'home' }, { name: 'end' }]],
    ['\x1b[1~\x1b[4~\x1b[7~\x1b[8~', [{ name: 'home' }, { name: 'end' }, { name: 'home' }, { name: 'end' }]],
    ['\x1b[5~\x1b[6~', [{ name: 'page-up' }, { name: 'page-down' }]],
    ['\x1b[3~\x04\x0b', [{ name: 'delete' }, { name: 'delete' }, { name: 'kill-line' }]],
  ];
  for (const [chunk, expected] of table) {
    it(`decodes ${JSON.stringify(chunk)}`, () => {
      assert.deepEqual(decodeKeys(chunk), expected);
    });
  }
});

describe('the highlight', () => {
  // The engine's positions of each match, lit on its row.
  const table = [
    // query, line, the characters lit
    ['fb', 'foo_bar', 'fb'],
    ['fb', 'fooBar', 'fB'],
    ['FB', 'foo_bar', 'fb'],
    ['mr', 'main_router', 'mr'],
    ['é', 'café', 'é'],
    ['aé', 'cafés', 'aé'], // é is two bytes, one character
    ['fb', '𝒳𝒳_fb', 'fb'], // characters of two UTF-16 units before the match
    ['𝒳b', 'a𝒳_b', '𝒳b'],
  ];
  for (const [query, text, expected] of table) {
    it(`${JSON.stringify(query)} in ${JSON.stringify(text)}`, async () => {
      const [match] = await bestMatches(await indexOf([text]), query, 1, { positions: true });
      assert.equal(litText(text, match.positions), expected);
    });
  }

  it('lights the query\'s characters in order, in corpus texts, and in very long ones', async () => {
    const file = fs.existsSync(corpusDir) ? path.join(corpusDir, 'paths.txt') : path.join(root, fixture('cli-paths.txt'));
    const texts = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).filter((_, i) => i % 97 === 0).slice(0, 400);
    texts.push(`${'x'.repeat(20000)}/alpha_beta_${'y'.repeat(20000)}`);
    const index = await indexOf(texts);
    let seed = 7;
    const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
    let checked = 0;
    for (const text of [...texts.filter((_, i) => i % 4 === 0), texts.at(-1)]) {
      // A query made of some of the text's characters, in order, some upper-cased.
      const picked = Array.from(text.length > 1000 ? 'alphabeta' : text).filter(() => text.length > 1000 || random(4) === 0).slice(0, 12);
      const query = picked.map((ch) => (random(2) ? ch.toUpperCase() : ch)).join('').replace(/[^\x21-\x7e]/g, '');
      if (query === '') continue;
      for (const match of await bestMatches(index, query, 50, { syntax: undefined, positions: true })) {
        const lit = litText(match.text, match.positions);
        assert.equal(Array.from(lit).length, query.length, `${query} in ${match.text}`);
        assert.ok(holdsInOrder(query, lit) && holdsInOrder(lit, query), `${query} lit as ${lit} in ${match.text}`);
        checked++;
      }
    }
    assert.ok(checked > 100, `only ${checked} matches checked`);
  });
});

describe('screen', () => {
  const size = { columns: 30, rows: 6 };
  const state = (over) => ({
    query: 'fb', cursor: 2, selected: 0, top: 0, matched: 2, capped: false, loaded: 4,
    loading: false, latencyMs: 1.5, error: undefined, multi: false, marked: new Map(),
    view: [{ text: 'foo_bar', key: 'foo_bar', positions: [0, 4] }, { text: 'fooBar', key: 'fooBar', positions: [0, 3] }], ...over,
  });
  const draw = (over, at = size, options) => frameText(renderScreen(state(over), at, options), { rows: at.rows });
  const show = (over, at, options) => readScreen(draw(over, at, options));

  it('shows the prompt, matched/loaded, the latency and the rows, the cursor\'s one marked', () => {
    const screen = show({ selected: 1 });
    assert.deepEqual(screen.map((line) => line.text), ['> fb', '  2/4  1.5 ms', '  foo_bar', '> fooBar']);
    assert.deepEqual(screen.slice(2).map(highlightedText), ['fb', 'fB']);
    assert.deepEqual(screen[2].highlighted, [2, 6]);
    assert.equal(screen[3].bold, true);
    assert.equal(screen[2].bold, false);
  });

  it('says when lines are still loading, and when the count is only a floor', () => {
    assert.match(show({ loading: true }, { ...size, columns: 60 })[1].text, /^ {2}2\/4, loading… {2}1\.5 ms$/);
    const capped = show({ matched: 1000, capped: true, loaded: 5000 }, { ...size, columns: 60 });
    assert.match(capped[1].text, /^ {2}1000\+\/5000 /);
  });

  it('shows the rows from the top of the scrolled list, the cursor on its absolute row', () => {
    const view = Array.from({ length: 4 }, (_, i) => ({ text: `fb${i + 10}`, key: `fb${i + 10}` }));
    const screen = show({ view, top: 10, selected: 12, matched: 40 });
    assert.deepEqual(screen.slice(2).map((line) => line.text), ['  fb10', '  fb11', '> fb12', '  fb13']);
  });

  it('shows only the rows that fit', () => {
    const view = Array.from({ length: 10 }, (_, i) => ({ text: `fb${i}`, key: `fb${i}` }));
    const screen = show({ view });
    assert.deepEqual(screen.slice(2).map((line) => line.text.trim()), ['> fb0', 'fb1', 'fb2', 'fb3']);
  });

  it('fills every column of a full line: no erase after it, the ellipsis on the last one', () => {
    const exact = `${'x'.repeat(size.columns - 4)}fb`; // the prefix takes 2 columns
    const long = `f${'x'.repeat(size.columns - 4)}b${'y'.repeat(20)}`; // the b falls where the ellipsis goes
    const raw = draw({
      view: [{ text: exact, key: 1, positions: [26, 27] }, { text: long, key: 2, positions: [0, size.columns - 3] }],
    });
    const screen = readScreen(raw);
    assert.equal(Array.from(screen[2].text).length, size.columns);
    assert.ok(screen[2].text.endsWith('fb'));
    assert.deepEqual(highlightedText(screen[2]), 'fb', 'the last column is lit');
    assert.equal(Array.from(screen[3].text).length, size.columns);
    assert.ok(screen[3].text.endsWith('x…'));
    assert.deepEqual(highlightedText(screen[3]), 'f');
    // An erase right after a full line would blank its last column (autowrap is off).
    const rows = raw.split('\r\n');
    assert.ok(!rows[2].endsWith('\x1b[K') && !rows[3].includes('\x1b[K'), JSON.stringify(rows.slice(2, 4)));
    assert.ok(rows[0].endsWith('\x1b[K'), 'a short line is erased to its end');
  });

  it('counts wide characters as two columns', () => {
    const screen = show({ view: [{ text: '日本語のファイル名がとても長いです.txt', key: 1 }] });
    const text = screen[2].text;
    const columns = Array.from(text).reduce((sum, ch) => sum + (/[\u3000-\u9fff\uff00-\uff60]/u.test(ch) ? 2 : 1), 0);
    assert.ok(columns <= size.columns && columns >= size.columns - 1, `${text}: ${columns} columns`);
    assert.ok(text.endsWith('…'));
  });

  it('shows control characters of a line as "?" and never sends them', () => {
    const text = 'f\x1b[2Jb\x07\x9b';
    const raw = draw({ view: [{ text, key: 1, positions: [0, 5] }] });
    assert.ok(!raw.includes('\x1b[2J'));
    assert.ok(!raw.includes('\x07') && !raw.includes('\x9b'));
    const screen = readScreen(raw);
    assert.equal(screen[2].text, '> f?[2Jb??');
    assert.deepEqual(highlightedText(screen[2]), 'fb');
  });

  it('keeps the cursor\'s place in a long query in view', () => {
    const query = 'abcdefghijklmnopqrstuvwxyz0123456789';
    const frame = renderScreen(state({ query, cursor: 5 }), size);
    assert.ok(readScreen(frameText(frame, { rows: 6 }))[0].text.startsWith('> abcde'));
    assert.equal(frame.cursorColumn, 8);
    const atEnd = renderScreen(state({ query, cursor: query.length }), size);
    assert.ok(readScreen(frameText(atEnd, { rows: 6 }))[0].text.endsWith('789'));
    assert.equal(atEnd.cursorColumn, size.columns);
  });

  it('marks chosen lines in multi mode and counts them', () => {
    const marked = new Map([['fooBar', 'fooBar']]);
    const screen = show({ multi: true, marked }, { ...size, columns: 40 });
    assert.deepEqual(screen.slice(2).map((line) => line.text), ['>  foo_bar', ' * fooBar']);
    assert.match(screen[1].text, /\(1 selected\)/);
  });

  it('uses no colour with NO_COLOR: the highlight is underlined', () => {
    const raw = draw({}, size, { color: false });
    assert.ok(!/\x1b\[[0-9;]*3[0-7]m/.test(raw), 'no foreground colour');
    assert.match(raw, /\x1b\[4mf/);
  });

  it('draws inline from the region\'s first row and comes back to it', () => {
    const raw = frameText(renderScreen(state({}), { columns: 30, rows: 5 }), { rows: 5, inline: true });
    assert.ok(raw.startsWith('\r') && !raw.includes('\x1b[H'), 'no absolute moves');
    // Four lines and one more row erased: back up four rows, to the prompt's column.
    assert.ok(raw.endsWith('\x1b[4A\x1b[5G'), JSON.stringify(raw.slice(-12)));
  });
});

describe('picker logic', () => {
  // A terminal that records frames, and an index whose answers the test releases.
  function harness({ lines = [], options = {}, rows = 8 } = {}) {
    const frames = [];
    let onData;
    let onResize = () => {};
    const size = { columns: 40, rows };
    const terminal = {
      size: () => size,
      write: (text) => frames.push(text),
      onData: (listener) => { onData = listener; },
      onResize: (listener) => { onResize = listener; },
      closed: false,
      close() { this.closed = true; },
      typedAhead: options.typedAhead,
    };
    const pending = [];
    const index = {
      lines,
      // Rejects as the add-on does when the query's signal aborts; `framesBefore`: the
      // frames drawn when the query was sent.
      queryAsync(query, limit, queryOptions) {
        return new Promise((resolve, reject) => {
          pending.push({ query, limit, queryOptions, resolve, framesBefore: frames.length });
          queryOptions?.signal?.addEventListener('abort', () => reject(queryOptions.signal.reason));
        });
      },
      textsAt: (start, count) => lines.slice(start, start + count),
      len: () => lines.length,
    };
    let finishLoad;
    const load = (onBatch) => new Promise((resolve) => { finishLoad = (n) => { onBatch({ loaded: n }); resolve(); }; });
    const result = runPicker({ index, load, terminal, options });
    const screen = () => readScreen(frames.at(-1)).map((line) => line.text);
    const settle = () => new Promise((resolve) => setImmediate(resolve));
    const resize = (columns, newRows) => { size.columns = columns; size.rows = newRows; onResize(); };
    return {
      type: (chunk) => onData(chunk), pending, frames, result, screen, settle, terminal, resize,
      finishLoad: (n) => finishLoad(n),
    };
  }
  const answer = (...texts) => texts.map((text) => ({ text, source: 'stdin', score: 10, exact: false }));

  it('drops the answer of a query that a newer one overtook', async () => {
    const h = harness();
    h.type('f');
    h.type('b');
    assert.deepEqual(h.pending.map((p) => p.query), ['f', 'fb']);
    assert.equal(h.pending[1].limit, COUNT_LIMIT, 'asks for enough matches to count them');
    h.pending[1].resolve(answer('foo_bar', 'fooBar'));
    await h.settle();
    h.pending[0].resolve(answer('stale'));
    await h.settle();
    assert.deepEqual(h.screen().slice(2), ['> foo_bar', '  fooBar']);
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, query: 'fb', choices: ['foo_bar'] });
    assert.equal(h.terminal.closed, true);
  });

  it('keeps the oldest running query, abandons those after it, and shows each newer answer', async () => {
    const h = harness();
    h.type('f');
    h.type('b');
    h.type('o');
    assert.deepEqual(h.pending.map((p) => p.queryOptions.signal.aborted), [false, true, false],
      'the oldest goes on, the one between is abandoned');
    await h.settle();
    assert.doesNotMatch(h.screen()[1], /Abort/, 'the abandoned query\'s rejection is not shown');
    h.pending[0].resolve(answer('fa', 'fab'));
    await h.settle();
    assert.deepEqual(h.screen().slice(0, 1).concat(h.screen().slice(2)), ['> fbo', '> fa', '  fab'],
      'the oldest\'s answer shows while the newest runs');
    h.type('x');
    assert.equal(h.pending[2].queryOptions.signal.aborted, false, 'the oldest running now goes on');
    h.pending[3].resolve(answer('fbox'));
    await h.settle();
    h.pending[2].resolve(answer('stale'));
    await h.settle();
    assert.deepEqual(h.screen().slice(2), ['> fbox'], 'an answer older than the one shown is dropped');
    h.type('y');
    h.type('\x03');
    assert.equal(h.pending[4].queryOptions.signal.aborted, true, 'the end abandons what still runs');
    assert.deepEqual(await h.result, { code: 130 });
  });

  it('sends a keystroke\'s query before it draws the prompt', () => {
    const h = harness();
    for (const [key, query] of [['f', 'f'], ['b', 'fb'], ['\x7f', 'f']]) {
      const drawn = h.frames.length;
      h.type(key);
      const sent = h.pending.at(-1);
      assert.equal(sent.query, query);
      assert.equal(sent.framesBefore, drawn, 'nothing drawn before the query went out');
      assert.equal(h.frames.length, drawn + 1);
      assert.equal(h.screen()[0], `> ${query}`);
    }
    h.type('\x03');
  });

  it('ends a burst of keystrokes on the last one\'s answer, as the index gives it whole', async () => {
    const texts = [];
    for (const top of ['src', 'lib', 'test', 'docs']) {
      for (const middle of ['util', 'api', 'handler', 'model']) {
        for (let i = 0; i < 40; i++) texts.push(`${top}/${middle}/part${i % 7}/${middle}${i}.ts`);
      }
    }
    const real = await indexOf(texts);
    const asked = [];
    const index = {
      queryAsync: (...args) => { const p = real.queryAsync(...args); asked.push(p); return p; },
      textsAt: (start, count) => real.textsAt(start, count),
      len: () => real.len(),
    };
    const frames = [];
    let onData;
    const terminal = {
      size: () => ({ columns: 60, rows: 12 }),
      write: (text) => frames.push(text),
      onData: (listener) => { onData = listener; },
      onResize: () => {},
      close() {},
    };
    const result = runPicker({ index, load: async () => {}, terminal, options: { scheme: 'auto', syntax: 'extended' } });
    await new Promise((resolve) => setImmediate(resolve));
    for (const query of ['srcutil', 'handpart', 'api part3']) {
      for (const ch of query) onData(ch);
      await Promise.allSettled(asked);
      await new Promise((resolve) => setImmediate(resolve));
      const shown = readScreen(frames.at(-1)).map((line) => line.text);
      assert.equal(shown[0], `> ${query}`);
      const whole = await bestMatches(real, query, texts.length, { scheme: 'auto', syntax: 'extended' });
      assert.ok(whole.length > 10, query);
      assert.deepEqual(shown.slice(2).map((row) => row.slice(2)), whole.slice(0, 10).map((m) => m.text), query);
      onData('\x15');
    }
    onData('\x03');
    assert.deepEqual(await result, { code: 130 });
  });

  it('moves with Up and Down within the matches and prints the chosen one', async () => {
    const h = harness();
    h.type('o');
    h.pending[0].resolve(answer('one', 'two', 'three'));
    await h.settle();
    h.type('\x1b[B\x1b[B\x1b[B\x1b[A');
    assert.deepEqual(h.screen().slice(2), ['  one', '> two', '  three']);
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, query: 'o', choices: ['two'] });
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

  it('stays on the best match while more lines arrive, until the user moves', async () => {
    const h = harness();
    h.type('o');
    h.pending[0].resolve(answer('one', 'two'));
    await h.settle();
    h.finishLoad(3);
    assert.equal(h.pending.length, 2);
    assert.equal(h.pending[1].query, 'o');
    h.pending[1].resolve(answer('zero', 'one', 'two'));
    await h.settle();
    assert.match(h.screen()[1], /^ {2}3\/3 {2}[0-9.]+ ms$/);
    assert.deepEqual(h.screen().slice(2), ['> zero', '  one', '  two'], 'a better match arrived: the cursor is on it');
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, query: 'o', choices: ['zero'] });
  });

  it('keeps the cursor on the line the user chose while better ones arrive', async () => {
    const h = harness();
    h.type('o');
    h.pending[0].resolve(answer('one', 'two'));
    await h.settle();
    h.type('\x1b[B');
    h.finishLoad(3);
    h.pending[1].resolve(answer('zero', 'one', 'two'));
    await h.settle();
    assert.deepEqual(h.screen().slice(2), ['  zero', '  one', '> two']);
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, query: 'o', choices: ['two'] });
  });

  it('lists every line in input order on an empty query, and scrolls through them', async () => {
    const lines = Array.from({ length: 50 }, (_, i) => `line${i}`);
    const h = harness({ lines, rows: 6 });
    assert.deepEqual(h.screen().slice(2), ['> line0', '  line1', '  line2', '  line3']);
    assert.equal(h.pending.length, 0, 'no query for an empty prompt');
    h.type('\x1b[B'.repeat(5));
    assert.deepEqual(h.screen().slice(2), ['  line2', '  line3', '  line4', '> line5']);
    h.type('\x1b[6~');
    assert.deepEqual(h.screen().slice(2), ['  line6', '  line7', '  line8', '> line9']);
    h.type('\x1b[5~\x1b[5~\x1b[5~');
    assert.deepEqual(h.screen().slice(2), ['> line0', '  line1', '  line2', '  line3']);
    assert.match(h.screen()[1], /^ {2}50\/50/);
    h.type('\x1b[B\r');
    assert.deepEqual(await h.result, { code: 0, query: '', choices: ['line1'] });
  });

  it('scrolls past the rows that fit, asking for more matches when it reaches the end of an answer', async () => {
    const h = harness({ rows: 5 });
    h.type('x');
    const many = Array.from({ length: COUNT_LIMIT }, (_, i) => `x${i}`);
    h.pending[0].resolve(answer(...many));
    await h.settle();
    assert.match(h.screen()[1], new RegExp(`^ {2}${COUNT_LIMIT}\\+/0`));
    h.type('\x1b[B'.repeat(5));
    assert.deepEqual(h.screen().slice(2), ['  x3', '  x4', '> x5']);
    assert.equal(h.pending.length, 1);
    h.type('\x1b[6~'.repeat(Math.ceil(COUNT_LIMIT / 3)));
    assert.ok(h.pending.length > 1 && h.pending.at(-1).limit > COUNT_LIMIT, 'asked for more');
    assert.equal(h.pending.at(-1).query, 'x');
    h.type('\x03');
    await h.result;
  });

  it('edits the query at the cursor: Left, Right, Home, End, Ctrl-A, Ctrl-E, Delete', async () => {
    const h = harness();
    h.type('ac');
    h.type('\x1b[Db'); // a|c → ab|c
    assert.equal(h.pending.at(-1).query, 'abc');
    h.type('\x01x'); // Ctrl-A: to the start
    assert.equal(h.pending.at(-1).query, 'xabc');
    h.type('\x05y'); // Ctrl-E: to the end
    assert.equal(h.pending.at(-1).query, 'xabcy');
    h.type('\x1b[H\x1b[3~'); // Home, Delete
    assert.equal(h.pending.at(-1).query, 'abcy');
    h.type('\x1b[F\x1b[D\x1b[D\x7f'); // End, two left, Backspace
    assert.equal(h.pending.at(-1).query, 'acy');
    h.type('\x1b[C\x0b'); // right, Ctrl-K
    assert.equal(h.pending.at(-1).query, 'ac');
    assert.equal(h.screen()[0], '> ac');
    h.type('\x03');
    await h.result;
  });

  it('starts from --query and from keys typed before the picker opened', async () => {
    const h = harness({ options: { query: 'ma', typedAhead: 'in' } });
    assert.equal(h.pending[0].query, 'main');
    assert.equal(h.screen()[0], '> main');
    h.type('\x03');
    await h.result;
  });

  it('marks several lines with Tab in multi mode and prints them in the order marked', async () => {
    const h = harness({ options: { multi: true } });
    h.type('o');
    h.pending[0].resolve(answer('one', 'two', 'three'));
    await h.settle();
    h.type('\x1b[B\t'); // mark two, move to three
    h.type('\x1b[Z'); // mark three, back to two
    h.type('\x1b[A\t'); // mark one
    assert.deepEqual(h.screen().slice(2), [' * one', '>* two', ' * three']);
    h.type('\x1b[A\t'); // unmark one
    assert.deepEqual(h.screen().slice(2), ['   one', '>* two', ' * three']);
    h.type('\r');
    assert.deepEqual(await h.result, { code: 0, query: 'o', choices: ['two', 'three'] });
  });

  it('Tab does nothing without --multi', async () => {
    const h = harness();
    h.type('o');
    h.pending[0].resolve(answer('one', 'two'));
    await h.settle();
    h.type('\t\r');
    assert.deepEqual(await h.result, { code: 0, query: 'o', choices: ['one'] });
  });

  it('draws the new size after a resize', async () => {
    const h = harness({ rows: 8 });
    h.type('o');
    h.pending[0].resolve(answer('one', 'two', 'three', 'four', 'five', 'six', 'seven'));
    await h.settle();
    assert.equal(h.screen().slice(2).length, 6);
    h.resize(20, 4);
    assert.deepEqual(h.screen().slice(2), ['> one', '  two']);
    h.type('\x03');
    await h.result;
  });

  it('asks the index for the tie-break and the matched characters, and lights what it gives', async () => {
    for (const [tiebreak, syntax] of [['length', 'extended'], ['index', undefined]]) {
      const h = harness({ options: { tiebreak, syntax } });
      h.type('io');
      await h.settle();
      assert.equal(h.pending[0].queryOptions.tiebreak ?? 'index', tiebreak, 'the index orders ties by index unless told');
      assert.equal(h.pending[0].queryOptions.positions, true);
      h.pending[0].resolve([
        { text: 'io', source: 's', score: 120, exact: true, positions: [0, 1] },
        { text: '/usr/include/stdio.h', source: 's', score: 90, exact: false, positions: [16, 17] },
      ]);
      await h.settle();
      assert.deepEqual(h.screen().slice(2), ['> io', '  /usr/include/stdio.h'], 'in the order the index answered');
      const rows = readScreen(h.frames.at(-1)).slice(2, 4);
      assert.deepEqual(rows.map(highlightedText), ['io', 'io']);
      assert.deepEqual(rows[1].highlighted, [18, 19]);
      h.type('\x03');
      await h.result;
    }
  });
});
