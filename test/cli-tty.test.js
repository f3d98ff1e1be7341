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

  // Starts `trovek <shell redirections>` in a new pane, 160x12 unless asked (wider than
  // any fixture line), after `before` (shell commands); returns helpers.
  function start(redirections, { width = 160, height = 12, before = '', env = '' } = {}) {
    const name = `picker${++session}`;
    const out = path.join(dir, `${name}.out`);
    const status = path.join(dir, `${name}.status`);
    const command = `${before}${env} ${quote(process.execPath)} ${quote(bin)} ${redirections} > ${quote(out)}; echo $? > ${quote(status)}.tmp; mv ${quote(status)}.tmp ${quote(status)}`;
    tmux('new-session', '-d', '-s', name, '-x', String(width), '-y', String(height), command);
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
    // The picker's own process: the pane runs a shell, which runs node. Read from /proc,
    // not from ps, which hangs under the sanitizers' preloaded runtime.
    const pid = () => {
      const shell = Number(tmux('display', '-p', '-t', name, '#{pane_pid}').trim());
      for (const entry of fs.readdirSync('/proc')) {
        if (!/^[0-9]+$/.test(entry)) continue;
        let stat;
        try {
          stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
        } catch {
          continue; // gone meanwhile
        }
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (ppid === shell) return Number(entry);
      }
      throw new Error(`no child of the pane's shell ${shell}`);
    };
    return {
      name,
      pid,
      pane: (format) => tmux('display', '-p', '-t', name, format).trim(),
      raw: () => tmux('capture-pane', '-p', '-e', '-t', name),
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
    await picker.waitFor('the prompt and the full count', (screen) => screen[0].text === '>' && screen[1].text === `  ${candidates.length}/${candidates.length}`);
    picker.type('prdesc');
    const screen = await picker.waitFor('matches for prdesc', (s) => s[0].text === '> prdesc' && picker.matchLines(s).length >= 2 && s);
    const shown = picker.matchLines(screen);
    assert.match(screen[1].text, new RegExp(`^ {2}${shown.length}/${candidates.length} {2}[0-9.]+ ms$`));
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
      await picker.waitFor('the full count', (screen) => screen[1].text.startsWith(`  ${candidates.length}/${candidates.length}`));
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
    await picker.waitFor('the first lines, still loading', (screen) => screen[1].text === `  ${early.length}/${early.length}, loading…`);
    picker.type('mathcosh');
    const screen = await picker.waitFor('a match from the first lines', (s) => picker.matchLines(s).length === 1 && s);
    assert.equal(picker.matchLines(screen)[0].text, '> test/built-ins/Math/cosh/prop-desc.js');
    assert.match(screen[1].text, /loading…/);
    picker.keys('C-u');
    picker.type('langstmt');
    await picker.waitFor('no match yet', (s) => s[0].text === '> langstmt' && picker.matchLines(s).length === 0 && s[1].text.startsWith(`  0/${early.length}, loading…  `));
    writer.end(late.join('\n') + '\n');
    // New candidates re-run the query that is on screen.
    const final = await picker.waitFor('matches from the later lines', (s) => !s[1].text.includes('loading') && picker.matchLines(s).length > 0 && s);
    // Every match is counted; as many as the 12-row window has room for are shown.
    const counted = final[1].text.match(new RegExp(`^ {2}([0-9]+)/${candidates.length} {2}[0-9.]+ ms$`));
    assert.ok(counted, final[1].text);
    assert.equal(picker.matchLines(final).length, Math.min(Number(counted[1]), 12 - 2));
    for (const line of picker.matchLines(final)) assert.ok(late.includes(line.text.slice(2)), line.text);
    picker.keys('Enter');
    const { code, stdout } = await picker.exited();
    assert.equal(code, 0);
    assert.equal(stdout, `${picker.matchLines(final)[0].text.slice(2)}\n`);
  });

  // A file in the test folder; returns its path.
  const writeLines = (name, list) => {
    const file = path.join(dir, name);
    fs.writeFileSync(file, `${list.join('\n')}\n`);
    return file;
  };
  const waitExit = async (picker, key) => {
    picker.keys(key);
    return picker.exited();
  };

  it('lists every line in input order on an empty query, scrolls, and counts matched/loaded', async () => {
    const picker = start(quote(paths));
    const first = await picker.waitFor('the list', (s) => s[1].text === `  ${candidates.length}/${candidates.length}` && s);
    assert.deepEqual(picker.matchLines(first).map((l) => l.text.slice(2)), candidates.slice(0, 10));
    picker.keys(...Array(12).fill('Down'));
    // The frame where the cursor reached the bottom row, not one drawn on the way there.
    const scrolled = await picker.waitFor('the list scrolled', (s) => s[11].text === `> ${candidates[12]}` && s);
    assert.deepEqual(picker.matchLines(scrolled).map((l) => l.text.slice(2)), candidates.slice(3, 13));
    picker.keys('PageDown');
    await picker.waitFor('a page further', (s) => s[11].text === `> ${candidates[22]}`);
    picker.keys('Enter');
    assert.deepEqual(await picker.exited(), { code: 0, stdout: `${candidates[22]}\n` });
  });

  it('edits the query with Left, Right, Home, End, Ctrl-A and Ctrl-E', async () => {
    const picker = start(quote(paths));
    await picker.waitFor('the prompt', (s) => s[1].text.startsWith(`  ${candidates.length}/`));
    picker.type('ac');
    picker.keys('Left');
    picker.type('b');
    await picker.waitFor('abc', (s) => s[0].text === '> abc');
    picker.keys('Home');
    picker.type('x');
    picker.keys('End');
    picker.type('y');
    await picker.waitFor('xabcy', (s) => s[0].text === '> xabcy');
    picker.keys('C-a', 'Right');
    picker.type('1');
    picker.keys('C-e', 'Left');
    picker.type('2');
    await picker.waitFor('x1abc2y', (s) => s[0].text === '> x1abc2y');
    assert.deepEqual(await waitExit(picker, 'Escape'), { code: 130, stdout: '' });
  });

  it('draws after a resize in the new size, full lines to the last column', async () => {
    const wide = `wide/${'w'.repeat(60)}/end`; // 72 columns: cut at 40, whole at 80
    const exact = `${'e'.repeat(36)}/fit`; // 40 characters + 2 for the cursor column
    const file = writeLines('resize.txt', [wide, exact, ...candidates]);
    const picker = start(quote(file), { width: 80, height: 12 });
    await picker.waitFor('the list', (s) => s[2].text === `> ${wide}`);
    tmux('resize-window', '-t', picker.name, '-x', '42', '-y', '6');
    const small = await picker.waitFor('the smaller layout', (s) => picker.matchLines(s).length === 4 && s[2].text.endsWith('…') && s);
    assert.equal(Array.from(small[2].text).length, 42);
    assert.equal(small[3].text, `  ${exact}`, 'a line as wide as the screen shows its last column');
    tmux('resize-window', '-t', picker.name, '-x', '100', '-y', '12');
    await picker.waitFor('the larger layout', (s) => s[2].text === `> ${wide}` && picker.matchLines(s).length === 10);
    assert.deepEqual(await waitExit(picker, 'C-c'), { code: 130, stdout: '' });
  });

  it('keeps the cursor on the best match while lines keep arriving', async () => {
    const fifo = path.join(dir, 'best.fifo');
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
    const picker = start(`< ${quote(fifo)}`);
    const writer = fs.createWriteStream(fifo);
    writer.write('src/zz/x_main_y.c\nsrc/other.c\n');
    await picker.waitFor('the first lines', (s) => s[1].text.startsWith('  2/2, loading'));
    picker.type('main');
    await picker.waitFor('the weak match', (s) => s[2].text === '> src/zz/x_main_y.c');
    writer.write('main\n');
    await picker.waitFor('the better match on top, under the cursor', (s) => s[2].text === '> main' && s[3].text === '  src/zz/x_main_y.c');
    picker.keys('Enter');
    assert.deepEqual(await picker.exited(), { code: 0, stdout: 'main\n' });
    writer.end();
  });

  const signals = [['SIGINT', 130], ['SIGTERM', 143], ['SIGHUP', 129]];
  for (const [signal, code] of signals) {
    it(`${signal} from outside puts the terminal back and exits ${code}`, async () => {
      const picker = start(quote(paths));
      await picker.waitFor('the picker', (s) => s[1].text.startsWith(`  ${candidates.length}/`));
      assert.equal(picker.pane('#{alternate_on} #{wrap_flag}'), '1 0');
      process.kill(picker.pid(), signal);
      assert.deepEqual(await picker.exited(), { code, stdout: '' });
      // Back on the main screen, lines wrapping again.
      assert.equal(picker.pane('#{alternate_on} #{wrap_flag}'), '0 1');
    });
  }

  it('takes keys typed before it started as the query, and leaves no echo of them', async () => {
    const picker = start(quote(paths), { before: 'printf "before\\n"; sleep 2; ' });
    // Typed while the shell sleeps, with the terminal still echoing.
    await picker.waitFor('the shell', (s) => s[0].text === 'before');
    picker.type('prdesc');
    await picker.waitFor('the echo', (s) => s[1].text === 'prdesc');
    await picker.waitFor('the typed-ahead query', (s) => s[0].text === '> prdesc' && picker.matchLines(s).length >= 2);
    picker.keys('Enter');
    const { code } = await picker.exited();
    assert.equal(code, 0);
    // The echo of the typed keys is gone from the screen the shell left.
    const after = picker.capture().map((line) => line.text);
    assert.ok(!after.some((text) => text.includes('prdesc')), after.join('\n'));
  });

  it('--height draws inline under the cursor and clears its rows on exit', async () => {
    const picker = start(`--height 5 ${quote(paths)}`, { before: 'printf "one\\ntwo\\n"; ' });
    const screen = await picker.waitFor('the inline picker', (s) => s[2].text === '>' && s[3].text === `  ${candidates.length}/${candidates.length}` && s);
    assert.deepEqual(screen.slice(0, 2).map((l) => l.text), ['one', 'two']);
    assert.equal(picker.pane('#{alternate_on}'), '0');
    assert.deepEqual(screen.slice(4, 7).map((l) => l.text), candidates.slice(0, 3).map((c, i) => (i === 0 ? `> ${c}` : `  ${c}`)));
    assert.equal(screen[7].text, '', 'five rows: prompt, status and three lines');
    picker.type('prdesc');
    await picker.waitFor('matches', (s) => s[2].text === '> prdesc' && s[4].text.startsWith('> '));
    picker.keys('Enter');
    const { code, stdout } = await picker.exited();
    assert.equal(code, 0);
    assert.ok(candidates.includes(stdout.trim()));
    // The shell's lines stay; none of the picker's does.
    const after = picker.capture().map((line) => line.text).filter((text) => text !== '' && !text.startsWith('Pane is dead'));
    assert.ok(after.includes('two'), after.join('\n'));
    assert.ok(!after.some((text) => text.startsWith('>') || text.includes(`/${candidates.length}`)), after.join('\n'));
  });

  it('-m marks lines with Tab and prints them all; --print-query prints the query first', async () => {
    const picker = start(`-m --print-query ${quote(paths)}`);
    await picker.waitFor('the list', (s) => s[1].text.startsWith(`  ${candidates.length}/`));
    picker.type('test');
    await picker.waitFor('matches', (s) => s[0].text === '> test' && picker.matchLines(s).length >= 3);
    picker.keys('Tab', 'Tab');
    const marked = await picker.waitFor('two marked', (s) => s[1].text.includes('(2 selected)') && s);
    const chosen = picker.matchLines(marked).slice(0, 2).map((l) => l.text.slice(3));
    assert.ok(picker.matchLines(marked)[0].text.startsWith(' * '));
    picker.keys('Enter');
    assert.deepEqual(await picker.exited(), { code: 0, stdout: `test\n${chosen.join('\n')}\n` });
  });

  it('--tiebreak=length puts the shorter of two equal matches first', async () => {
    const file = writeLines('stdio.txt', ['/usr/include/c++/12/tr1/stdio.h', '/usr/include/stdio.h']);
    const picker = start(`--tiebreak=length -q stdio.h ${quote(file)}`);
    await picker.waitFor('the shorter first', (s) => s[2].text === '> /usr/include/stdio.h' && s[3].text === '  /usr/include/c++/12/tr1/stdio.h');
    assert.deepEqual(await waitExit(picker, 'Enter'), { code: 0, stdout: '/usr/include/stdio.h\n' });
  });

  // The highlight is the index's: each word of a several-word query lit where it scored,
  // anchors and substrings where they compared, nothing for an exclusion.
  const highlights = [
    ['comp butt', ['src/components/Button.tsx', 'lib/button_comp.js', 'docs/readme.md'],
      [['src/components/Button.tsx', 'compButt'], ['lib/button_comp.js', 'buttcomp']]],
    ["^docs 'read !test", ['docs/readme.md', 'docs/test/readme.md', 'src/docs/readme.md'], [['docs/readme.md', 'docsread']]],
    ['é𝒳', ['café/𝒳.txt', 'x.txt'], [['café/𝒳.txt', 'é𝒳']]],
  ];
  for (const [query, list, expected] of highlights) {
    it(`lights what the index matched for ${JSON.stringify(query)}`, async () => {
      const file = writeLines('highlight.txt', list);
      const picker = start(`-q ${quote(query)} ${quote(file)}`);
      const screen = await picker.waitFor('the matches', (s) => picker.matchLines(s).length === expected.length && s[1].text.includes(' ms') && s);
      const rows = picker.matchLines(screen).map((line) => [line.text.slice(2), highlightedText(line)]);
      assert.deepEqual(rows.sort(), [...expected].sort());
      assert.deepEqual(await waitExit(picker, 'Escape'), { code: 130, stdout: '' });
    });
  }

  it('NO_COLOR: the highlight is underlined, with no colour', async () => {
    const picker = start(`-q prdesc ${quote(paths)}`, { env: 'NO_COLOR=1' });
    await picker.waitFor('matches', (s) => picker.matchLines(s).length >= 2);
    const raw = picker.raw();
    assert.ok(!/\x1b\[[0-9;]*3[0-7]m/.test(raw), 'no foreground colour');
    assert.match(raw, /\x1b\[[0-9;]*4[;m]/, 'underlined');
    assert.deepEqual(await waitExit(picker, 'Escape'), { code: 130, stdout: '' });
  });
});
