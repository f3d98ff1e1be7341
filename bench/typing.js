#!/usr/bin/env node
'use strict';
// `npm run bench:typing`: a person typing into a picker over a million paths. Generates a
// monorepo-shaped list (bench/typing/monorepo.js) and typing sessions for a few dozen
// targets (bench/typing/sessions.js), then sends every keystroke, one at a time and limit
// 20, to trovek (default pool) and to fuzzy-native with 1 and 4 threads, in one process,
// one engine after the other. Each engine answers one unrelated query before the first
// keystroke; nothing else is left out, and nothing is cached between keystrokes that a
// caller would not get.
// Prints median, p90, p99 and max milliseconds per keystroke, the intake of the list
// (end to end and on the script thread), and trovek's keystrokes with 1, 2, 4 and all
// threads (one child process each, UV_THREADPOOL_SIZE set).
// Flags:
//   --count N       paths in the list (default 1000000)
//   --no-threads    skip the thread sweep
//   --readme        rewrite the table between the typing markers of README.md
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { corpusExists } = require('./lib/corpus');
const { PEERS } = require('./compare/peers');
const { updateReadme } = require('./compare/readme');
const { makeMonorepo } = require('./typing/monorepo');
const { makeSessions } = require('./typing/sessions');

const root = path.resolve(__dirname, '..');
const LIMIT = 20;
const WARM_UP_QUERY = 'zq';

function parseArgs(argv) {
  const options = { count: 1_000_000, threads: true, readme: false, child: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--count') options.count = Number(argv[++i]);
    else if (arg.startsWith('--count=')) options.count = Number(arg.slice(8));
    else if (arg === '--no-threads') options.threads = false;
    else if (arg === '--readme') options.readme = true;
    else if (arg === '--child') options.child = true;
    else throw new Error(`unknown argument ${arg}`);
  }
  if (!Number.isInteger(options.count) || options.count < 1) throw new Error('--count needs a positive integer');
  return options;
}

// Nearest rank: the smallest value at or above the fraction q of the values.
function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

function summarize(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return {
    median: quantile(sorted, 0.5), p90: quantile(sorted, 0.9), p99: quantile(sorted, 0.99),
    max: sorted[sorted.length - 1],
  };
}

const nowMs = () => performance.now();

// End to end: from the call until the promise settles. Script thread: the time the event
// loop was busy meanwhile (the call's own conversion and the completion), from the
// loop's utilization, which counts everything but its waits for work. The input objects
// are made before, as a caller holds them already.
async function timeIntake(build) {
  await new Promise((resolve) => setImmediate(resolve));  // utilization counts once the loop runs
  const elu0 = performance.eventLoopUtilization();
  const t0 = nowMs();
  const index = await build();
  const endToEnd = nowMs() - t0;
  const elu = performance.eventLoopUtilization(elu0);
  return { index, endToEnd, scriptThread: elu.active };
}

async function buildTrovek(lines) {
  const { TrovekIndex } = PEERS.trovek.load();
  const candidates = lines.map((text) => ({ text }));
  return timeIntake(async () => {
    const index = new TrovekIndex();
    await index.addCandidatesAsync(candidates);
    return index;
  });
}

async function loadEngines(lines) {
  const engines = [];
  const trovek = await buildTrovek(lines);
  engines.push({ key: 'trovek', label: 'trovek', index: trovek.index, query: PEERS.trovek.query, intake: trovek, times: [] });
  for (const key of ['fuzzy-native', 'fuzzy-native-4t']) {
    let module;
    try {
      module = PEERS[key].load();
    } catch (error) {
      console.log(`skip ${PEERS[key].label}: ${error.message}`);
      continue;
    }
    const built = await timeIntake(async () => PEERS[key].build(module, lines));
    engines.push({
      key, label: PEERS[key].label, index: built.index, query: PEERS[key].query, intake: built, times: [],
    });
  }
  return engines;
}

// Every keystroke to one engine after the other, each engine typing all the sessions
// (its first query an unrelated one): a picker runs one engine, whose memory another
// engine's queries in between would push out of the caches. Each keystroke is timed as
// one round trip.
async function typeSessions(engines, sessions) {
  const slowest = new Map();
  for (const engine of engines) {
    await engine.query(engine.index, WARM_UP_QUERY, LIMIT);
    for (const session of sessions) {
      for (const keystroke of session.keystrokes) {
        const t0 = nowMs();
        await engine.query(engine.index, keystroke, LIMIT);
        const ms = nowMs() - t0;
        engine.times.push(ms);
        if (engine.key === 'trovek') slowest.set(keystroke, Math.max(ms, slowest.get(keystroke) ?? 0));
      }
    }
  }
  return [...slowest].sort((a, b) => b[1] - a[1]).slice(0, 8);
}

function makeWorkload(count) {
  const t0 = nowMs();
  const lines = makeMonorepo({ count });
  const sessions = makeSessions(lines);
  const bytes = lines.reduce((sum, line) => sum + Buffer.byteLength(line) + 1, 0);
  return { lines, sessions, bytes, generateMs: nowMs() - t0 };
}

// One child of the thread sweep: trovek alone, keystrokes only.
async function child(options) {
  const { lines, sessions } = makeWorkload(options.count);
  const trovek = await buildTrovek(lines);
  const engine = { key: 'trovek', index: trovek.index, query: PEERS.trovek.query, times: [] };
  await typeSessions([engine], sessions);
  process.stdout.write(JSON.stringify({
    keystrokes: summarize(engine.times),
    intake: { endToEnd: trovek.endToEnd, scriptThread: trovek.scriptThread },
  }));
}

function sweepThreads(options) {
  const counts = [...new Set([1, 2, 4, os.availableParallelism?.() ?? os.cpus().length])];
  const rows = [];
  for (const threads of counts) {
    const run = spawnSync(process.execPath, [__filename, '--child', '--count', String(options.count)], {
      encoding: 'utf8', env: { ...process.env, UV_THREADPOOL_SIZE: String(threads) }, maxBuffer: 1 << 24,
    });
    if (run.status !== 0) throw new Error(`thread sweep with ${threads}: ${run.stderr}`);
    rows.push({ threads, ...JSON.parse(run.stdout) });
  }
  return rows;
}

const f = (ms) => (ms >= 100 ? ms.toFixed(0) : ms >= 10 ? ms.toFixed(1) : ms.toFixed(2));

function keystrokeTable(rows) {
  const lines = ['| engine | median | p90 | p99 | max | p90 / trovek\'s |', '| --- | ---: | ---: | ---: | ---: | ---: |'];
  const base = rows[0].stats.p90;
  for (const row of rows) {
    const s = row.stats;
    lines.push(`| ${row.label} | ${f(s.median)} | ${f(s.p90)} | ${f(s.p99)} | ${f(s.max)} | ${(s.p90 / base).toFixed(1)}× |`);
  }
  return lines.join('\n');
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  if (!corpusExists('paths') || !corpusExists('npm-packages')) {
    console.log('bench:typing needs ../shared/corpus/paths.txt and npm-packages.txt (TROVEK_CORPUS_DIR overrides)');
    return;
  }
  if (options.child) return child(options);
  const workload = makeWorkload(options.count);
  const keystrokes = workload.sessions.reduce((sum, s) => sum + s.keystrokes.length, 0);
  const engines = await loadEngines(workload.lines);
  const slowest = await typeSessions(engines, workload.sessions);
  const rows = engines.map((e) => ({ label: e.label, stats: summarize(e.times), intake: e.intake }));
  const sweep = options.threads ? sweepThreads(options) : [];

  const cpu = os.cpus()[0]?.model.trim() ?? 'unknown CPU';
  const out = [];
  out.push(`Milliseconds per keystroke over ${workload.lines.length.toLocaleString('en')} monorepo-shaped paths ` +
    `(${(workload.bytes / 1e6).toFixed(0)} MB): ${workload.sessions.length} typing sessions, ${keystrokes} keystrokes, ` +
    `limit 20, one at a time, one engine after the other; Node ${process.version}, ${cpu}, ` +
    `${os.availableParallelism?.() ?? os.cpus().length} cores available to the process, load average ${os.loadavg()[0].toFixed(1)} at the end. ` +
    'Regenerated by `npm run bench:typing -- --readme`.');
  out.push('');
  out.push(keystrokeTable(rows));
  out.push('');
  out.push('| intake of the list | end to end ms | script thread ms |');
  out.push('| --- | ---: | ---: |');
  for (const row of rows) out.push(`| ${row.label} | ${f(row.intake.endToEnd)} | ${f(row.intake.scriptThread)} |`);
  if (sweep.length > 0) {
    out.push('');
    out.push('| trovek, pool threads | median | p90 | p99 | max | intake ms (script thread) |');
    out.push('| ---: | ---: | ---: | ---: | ---: | ---: |');
    for (const r of sweep) {
      const s = r.keystrokes;
      out.push(`| ${r.threads} | ${f(s.median)} | ${f(s.p90)} | ${f(s.p99)} | ${f(s.max)} | ${f(r.intake.endToEnd)} (${f(r.intake.scriptThread)}) |`);
    }
  }
  const table = out.join('\n');
  console.log(table);
  console.log('');
  console.log(`typed: ${workload.sessions.map((s) => s.typed).join(' ')}`);
  console.log(`trovek's slowest keystrokes (ms): ${slowest.map(([k, ms]) => `${JSON.stringify(k)} ${f(ms)}`).join(', ')}`);
  console.log(`list generated in ${f(workload.generateMs)} ms (not counted)`);
  if (options.readme) {
    const ok = updateReadme(path.join(root, 'README.md'), table, { start: '<!-- typing:start -->', end: '<!-- typing:end -->' });
    console.log(ok ? 'README.md: typing table rewritten' : 'README.md: typing markers not found, left alone');
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
