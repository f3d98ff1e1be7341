'use strict';
// The interactive picker in a real terminal: tmux runs `trovek` in a pane,
// send-keys types, capture-pane reads the screen back (with its colours, to
// see the highlight). The candidates come through a pipe or a file, the choice
// goes to a file: keys and screen use the terminal, not stdin and stdout.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { readScreen, highlightedText } = require('./fixtures/cli-screen');

const root = path.resolve(__dirname, '..');
const bin = path.join(root, 'bin', 'trovek.js');
const paths = path.join(root, 'test', 'fixtures', 'cli-paths.txt');
const hasTmux = spawnSync('tmux', ['-V']).status === 0;
const skip = hasTmux ? false : 'tmux is not installed (apt-get install tmux)';

// Waiting is for the screen to change, not a measure of speed: the limit only
// keeps a broken picker from hanging the run.
const WAIT_LIMIT_MS = 20000;

const quote = (text) => `'${String(text).replace(/'/g, `'\\''`)}'`;

describe('interactive picker in tmux', { skip }, () => {
  let dir;
  let socket;
  let session = 0;

  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-tty-'));
    socket = path.join(dir, 'tmux.sock');
  });
  after(() => {
    spawnSync('tmux', ['-S', socket, 'kill-server']);
    fs.rmSync(dir, { recursive: true, force: true });
  });

  const tmux = (...args) => {
    const result = spawnSync('tmux', ['-S', socket, '-f', '/dev/null', ...args], { encoding: 'utf8' });
    if (result.status !== 0) throw new Error(`tmux ${args.join(' ')}: ${result.stderr}`);
    return result.stdout;
  };

  // Starts `trovek <shell redirections>` in a new 160x12 pane (wider than any fixture line); returns helpers.
  function start(redirections) {
    const name = `picker${++session}`;
    const out = path.join(dir, `${name}.out`);
    const status = path.join(dir, `${name}.status`);
    const command = `${quote(process.execPath)} ${quote(bin)} ${redirections} > ${quote(out)}; echo $? > ${quote(status)}.tmp; mv ${quote(status)}.tmp ${quote(status)}`;
    tmux('new-session', '-d', '-s', name, '-x', '160', '-y', '12', command);
    // Keep the pane after the command ends, to see what it left on the screen.
    tmux('set-option', '-t', name, 'remain-on-exit', 'on');
    const capture = () => readScreen(tmux('capture-pane', '-p', '-e', '-t', name));
    const waitFor = async (what, test) => {
      const deadline = Date.now() + WAIT_LIMIT_MS;
      for (;;) {
        const screen = capture();
        const found = test(screen);
        if (found) return found;
        if (Date.now() > deadline) {
          throw new Error(`waited for ${what}; screen:\n${screen.map((line) => line.text).join('\n')}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    };
    const exited = async () => {
      const deadline = Date.now() + WAIT_LIMIT_MS;
      while (!fs.existsSync(status)) {
        if (Date.now() > deadline) throw new Error('trovek did not exit');
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      return { code: Number(fs.readFileSync(status, 'utf8')), stdout: fs.readFileSync(out, 'utf8') };
    };
    return {
      keys: (...keys) => tmux('send-keys', '-t', name, ...keys),
      type: (text) => tmux('send-keys', '-t', name, '-l', text),
      capture,
      waitFor,
      exited,
      matchLines: (screen) => screen.slice(2).filter((line) => line.text !== ''),
    };
  }

  const candidates = fs.readFileSync(paths, 'utf8').split('\n').filter(Boolean);

  it('types a query, shows highlighted matches, moves down and prints the choice', async () => {
    const picker = start(`< ${quote(paths)}`);
    await picker.waitFor('the prompt and the full count', (screen) => screen[0].text === '>' && screen[1].text === `  ${candidates.length} candidates`);
    picker.type('prdesc');
    const screen = await picker.waitFor('matches for prdesc', (s) => s[0].text === '> prdesc' && picker.matchLines(s).length >= 2 && s);
    const shown = picker.matchLines(screen);
    assert.match(screen[1].text, new RegExp(`^ {2}${candidates.length} candidates {2}[0-9.]+ ms$`));
    assert.ok(shown[0].text.startsWith('> '), 'the best match is chosen first');
    for (const line of shown) {
      const text = line.text.slice(2);
      assert.ok(candidates.includes(text), `${text} is a candidate`);
      assert.equal(highlightedText(line).toLowerCase(), 'prdesc', `highlight in ${text}`);
    }
    picker.keys('Down');
    await picker.waitFor('the second line chosen', (s) => picker.matchLines(s)[1].text.startsWith('> '));
    picker.keys('Enter');
    const { code, stdout } = await picker.exited();
    assert.equal(code, 0);
    assert.equal(stdout, `${shown[1].text.slice(2)}\n`);
    // The picker's screen is gone: the terminal is back as it was.
    assert.ok(!picker.capture().some((line) => line.text.startsWith('> ')));
  });

  const cancels = [['Escape'], ['C-c']];
  for (const [key] of cancels) {
    it(`${key} exits 130 and prints nothing`, async () => {
      const picker = start(quote(paths));
      await picker.waitFor('the full count', (screen) => screen[1].text.startsWith(`  ${candidates.length} candidates`));
      picker.type('test');
      await picker.waitFor('matches', (screen) => picker.matchLines(screen).length > 0);
      picker.keys(key);
      assert.deepEqual(await picker.exited(), { code: 130, stdout: '' });
    });
  }

  it('searches the first lines while the input is still arriving', async () => {
    const fifo = path.join(dir, 'lines.fifo');
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
    const picker = start(`< ${quote(fifo)}`);
    const writer = fs.createWriteStream(fifo);
    const [early, late] = [candidates.slice(0, 20), candidates.slice(20)];
    writer.write(early.join('\n') + '\n');
    await picker.waitFor('the first lines, still loading', (screen) => screen[1].text === `  ${early.length} candidates, loading…`);
    picker.type('mathcosh');
    const screen = await picker.waitFor('a match from the first lines', (s) => picker.matchLines(s).length === 1 && s);
    assert.equal(picker.matchLines(screen)[0].text, '> test/built-ins/Math/cosh/prop-desc.js');
    assert.match(screen[1].text, /loading…/);
    picker.keys('C-u');
    picker.type('langstmt');
    await picker.waitFor('no match yet', (s) => s[0].text === '> langstmt' && picker.matchLines(s).length === 0 && s[1].text.startsWith(`  ${early.length} candidates, loading…  `));
    writer.end(late.join('\n') + '\n');
    // New candidates re-run the query that is on screen.
    const final = await picker.waitFor('matches from the later lines', (s) => !s[1].text.includes('loading') && picker.matchLines(s).length > 0 && s);
    assert.match(final[1].text, new RegExp(`^ {2}${candidates.length} candidates {2}[0-9.]+ ms$`));
    for (const line of picker.matchLines(final)) assert.ok(late.includes(line.text.slice(2)), line.text);
    picker.keys('Enter');
    const { code, stdout } = await picker.exited();
    assert.equal(code, 0);
    assert.equal(stdout, `${picker.matchLines(final)[0].text.slice(2)}\n`);
  });
});
