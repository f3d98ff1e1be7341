'use strict';
// One picker run for the command-line benchmark, in its own process so that the
// times include starting Node and loading the add-on: `trovek FILE` with a terminal
// that records frames instead of drawing them, and keys typed one at a time once
// everything is loaded. Prints JSON: { firstScreenMs, loadedMs, keystrokesMs: [...] }
// with times from the process's start.
//
// Each key is sent once the frame with the previous key's answer is drawn; with
// --pace MS, every MS milliseconds whatever is drawn, as a fast typist or a paste sends
// them. A key's time then ends at the first frame with the answer of its query or of a
// later one (the picker abandons a query that a newer key overtook).
//
// node bench/cli/picker-run.js FILE [--pace MS] QUERY [QUERY...]

const { performance } = require('node:perf_hooks');
const path = require('node:path');

// The command sizes the pool the same way.
if (!process.env.UV_THREADPOOL_SIZE) {
  const os = require('node:os');
  process.env.UV_THREADPOOL_SIZE = String(Math.max(4, Math.min(os.availableParallelism?.() ?? os.cpus().length, 64)));
}
const { main } = require(path.join(__dirname, '..', '..', 'lib', 'cli', 'main'));
const { TrovekIndex } = require(path.join(__dirname, '..', '..'));

const [file, ...rest] = process.argv.slice(2);
const paceAt = rest.indexOf('--pace');
const paceMs = paceAt >= 0 ? Number(rest[paceAt + 1]) : undefined;
const queries = paceAt >= 0 ? rest.filter((_, i) => i !== paceAt && i !== paceAt + 1) : rest;
const times = { firstScreenMs: undefined, loadedMs: undefined, keystrokesMs: [] };

let onData;
let frameWaiter = null; // resolves with the next frame after an answer arrived
let answered = false;
let answeredQuery; // the query of the answer the next frame shows
const waiting = []; // paced keys not yet shown: { query, sent }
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
    if (answered && paceMs !== undefined) {
      answered = false;
      // The keys of this query and of the ones before it in the chain are now shown.
      for (let k = waiting.length - 1; k >= 0; k--) {
        if (answeredQuery.startsWith(waiting[k].query)) times.keystrokesMs.push(at - waiting.splice(k, 1)[0].sent);
      }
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
      queryAsync(...args) {
        return super.queryAsync(...args).then((matches) => {
          answered = true;
          answeredQuery = args[0];
          return matches;
        });
      }
    },
  };
}

let loaded;
const allLoaded = new Promise((resolve) => { loaded = resolve; });

const sleep = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

async function typeQueries() {
  await allLoaded;
  if (paceMs !== undefined) {
    for (const query of queries) {
      for (let i = 1; i <= query.length; i++) {
        waiting.push({ query: query.slice(0, i), sent: performance.now() });
        onData(query[i - 1]);
        await sleep(paceMs);
      }
      while (waiting.length > 0) await sleep(1);
      onData('\x15');
    }
    onData('\x1b');
    return;
  }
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
  process.stdout.write(`${JSON.stringify(times)}\n`);
  process.exit(0);
});
