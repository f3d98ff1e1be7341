'use strict';
// One picker run for the command-line benchmark, in its own process so that the
// times include starting Node and loading the add-on: `trovek FILE` with a terminal
// that records frames instead of drawing them, and keys typed one at a time once
// everything is loaded. Prints JSON: { firstScreenMs, loadedMs, keystrokesMs: [...] }
// with times from the process's start.
//
// node bench/cli/picker-run.js FILE QUERY [QUERY...]

const { performance } = require('node:perf_hooks');
const path = require('node:path');

// The command sizes the pool the same way.
if (!process.env.UV_THREADPOOL_SIZE) {
  const os = require('node:os');
  process.env.UV_THREADPOOL_SIZE = String(Math.max(4, Math.min(os.availableParallelism?.() ?? os.cpus().length, 64)));
}
const { main } = require(path.join(__dirname, '..', '..', 'lib', 'cli', 'main'));
const { TrovekIndex } = require(path.join(__dirname, '..', '..'));

const [file, ...queries] = process.argv.slice(2);
const engine = []; const times = { firstScreenMs: undefined, loadedMs: undefined, keystrokesMs: [] };

let onData;
let frameWaiter = null; // resolves with the next frame after an answer arrived
let answered = false;
const terminal = {
  size: () => ({ columns: 120, rows: 40 }),
  write(text) {
    const at = performance.now();
    const rows = text.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '').split('\r\n');
    // A frame with list rows: the status line is the second, the first row the third.
    if (times.firstScreenMs === undefined && rows.length > 2 && rows[2].startsWith('>')) times.firstScreenMs = at;
    if (times.loadedMs === undefined && times.firstScreenMs !== undefined && !rows[1].includes('loading')) {
      times.loadedMs = at;
      if (loaded) loaded();
    }
    if (answered && frameWaiter) {
      answered = false;
      const resolve = frameWaiter;
      frameWaiter = null;
      resolve(at);
    }
  },
  onData: (listener) => { onData = listener; },
  onResize: () => {},
  close: () => {},
  inline: false,
  typedAhead: '',
};

// The index the command builds, watched: an answer followed by a frame is what the user sees.
function watchedAddon() {
  return {
    TrovekIndex: class extends TrovekIndex {
      queryAsync(...args) { const t0 = performance.now();
        return super.queryAsync(...args).then((matches) => {
          answered = true; engine.push(performance.now() - t0);
          return matches;
        });
      }
    },
  };
}

let loaded;
const allLoaded = new Promise((resolve) => { loaded = resolve; });

async function typeQueries() {
  await allLoaded;
  for (const query of queries) {
    for (const ch of query) {
      const frame = new Promise((resolve) => { frameWaiter = resolve; });
      const sent = performance.now();
      onData(ch);
      times.keystrokesMs.push((await frame) - sent);
    }
    onData('\x15'); // Ctrl-U: the next query starts afresh
  }
  onData('\x1b');
}

typeQueries();
main({
  argv: [file],
  env: process.env,
  stdin: process.stdin,
  stdout: { write: () => true },
  stderr: process.stderr,
  openTerminal: () => terminal,
  loadAddon: watchedAddon,
}).then(() => {
  process.stdout.write(JSON.stringify({ keys: times.keystrokesMs.map((x) => x.toFixed(0)).join(" "), engine: engine.map((x) => x.toFixed(0)).join(" ") }) + "\n");
  process.exit(0);
});
