#!/usr/bin/env node
'use strict';
// `npm run bench:cli`: the command line against Debian's fzf and fzy on a generated
// list of a million paths (deep trees with long shared prefixes, over 100 MB, the
// same bytes on every run), in one run so that the ratios are fair on a noisy machine.
//
// - filter: `trovek -f Q -n 20 FILE | head -20` against `fzf --filter Q < FILE | head -20`
//   and `fzy -e Q < FILE | head -20`, for a few realistic queries, the median of several
//   rounds (the three take turns within a round), and each one's peak RSS;
// - picker: `trovek FILE` in its own process with a recording terminal (picker-run.js):
//   the first screen and everything loaded, from the process's start, and the time
//   from each keystroke to the frame with its answer, once everything is loaded; then
//   the same keys sent every PACE_MS ms (a burst: a paste, a fast typist), each until the
//   first frame with the answer of its query or of a later one.
//
// fzf and fzy are installed with apt-get when missing and possible; a peer that cannot
// be had is skipped with a message. GNU time (/usr/bin/time) gives the RSS; without it
// the RSS column is left out.
//
// NODE_EXTRA_CA_CERTS, when set, has every Node process read and parse that file of
// certificates as it starts (about 37 ms on the machine of the README's figures), which
// no run here uses; the runs go without it unless --keep-env is given.
//
// Options: --rounds N (default 5), --lines N (default 1000000), --json, --readme (rewrite
// the table between <!-- cli:start --> and <!-- cli:end --> in README.md), --keep-env.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { generatePaths } = require('./paths');

const root = path.resolve(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'trovek.js');

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const ROUNDS = option('--rounds', 5);
const LINES = option('--lines', 1000000);
const JSON_OUT = args.includes('--json');
const README = args.includes('--readme');
const KEEP_ENV = args.includes('--keep-env');
const childEnv = { ...process.env };
if (!KEEP_ENV) delete childEnv.NODE_EXTRA_CA_CERTS;
const droppedCertificates = !KEEP_ENV && process.env.NODE_EXTRA_CA_CERTS !== undefined;

// What someone looks for in a big checkout: a file by its name, a path by a few of
// its folders, an abbreviation, a test of something.
const QUERIES = ['index.ts', 'srcutilindex', 'apimodel', 'test/handler', 'cfgyaml', 'routerconfig.go'];
const KEYSTROKE_QUERIES = ['srcutilindex', 'apimodel', 'handlertest'];
const PACE_MS = 5;

const say = (text) => process.stderr.write(`bench:cli: ${text}\n`);
const has = (command) => spawnSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' }).status === 0;

function installPeers() {
  const missing = ['fzf', 'fzy'].filter((name) => !has(name));
  if (missing.length === 0) return;
  if (has('apt-get') && process.getuid && process.getuid() === 0) {
    say(`installing ${missing.join(' ')} from Debian`);
    spawnSync('apt-get', ['install', '-y', '-qq', ...missing], { stdio: 'ignore' });
  }
  for (const name of missing) if (!has(name)) say(`${name} is not installed (apt-get install ${name}); it is skipped`);
}

function pathList() {
  const dir = path.join(os.tmpdir(), 'trovek-bench-cli');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `paths-${LINES}.txt`);
  if (!fs.existsSync(file)) {
    say(`generating ${LINES} paths into ${file}`);
    const fd = fs.openSync(`${file}.tmp`, 'w');
    generatePaths(LINES, (text) => fs.writeSync(fd, text));
    fs.closeSync(fd);
    fs.renameSync(`${file}.tmp`, file);
  }
  return file;
}

const gnuTime = fs.existsSync('/usr/bin/time') && spawnSync('/usr/bin/time', ['-f', '%M', 'true'], { encoding: 'utf8' }).status === 0;
const shellQuote = (text) => `'${String(text).replace(/'/g, `'\\''`)}'`;

// Runs a shell pipeline; answers its wall time in ms and the peak RSS in MB of the
// biggest process in it.
function timePipeline(pipeline) {
  const command = gnuTime ? ['/usr/bin/time', '-f', '%M', 'sh', '-c', pipeline] : ['sh', '-c', pipeline];
  const started = process.hrtime.bigint();
  const run = spawnSync(command[0], command.slice(1), { encoding: 'utf8', maxBuffer: 1 << 26, env: childEnv });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (run.status !== 0) throw new Error(`${pipeline} failed: ${run.stderr}`);
  const rss = gnuTime ? Number(run.stderr.trim().split('\n').at(-1)) / 1024 : undefined;
  return { ms, rss, lines: run.stdout.split('\n').filter(Boolean).length };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

function filterBench(file) {
  const tools = [
    { name: 'trovek -f Q -n 20', command: (q) => `${shellQuote(process.execPath)} ${shellQuote(bin)} -f ${shellQuote(q)} -n 20 ${shellQuote(file)} | head -20` },
    ...(has('fzf') ? [{ name: 'fzf --filter Q', command: (q) => `fzf --filter ${shellQuote(q)} < ${shellQuote(file)} | head -20` }] : []),
    ...(has('fzy') ? [{ name: 'fzy -e Q', command: (q) => `fzy -e ${shellQuote(q)} < ${shellQuote(file)} | head -20` }] : []),
  ];
  const rows = [];
  for (const query of QUERIES) {
    const runs = new Map(tools.map((tool) => [tool.name, []]));
    for (let round = 0; round < ROUNDS; round++) {
      // Each round starts with another tool, so none always runs on a cooler machine.
      for (let k = 0; k < tools.length; k++) {
        const tool = tools[(round + k) % tools.length];
        runs.get(tool.name).push(timePipeline(tool.command(query)));
      }
    }
    const row = { query };
    for (const tool of tools) {
      const got = runs.get(tool.name);
      row[tool.name] = {
        ms: median(got.map((r) => r.ms)),
        rss: gnuTime ? Math.max(...got.map((r) => r.rss)) : undefined,
        lines: got[0].lines,
      };
    }
    rows.push(row);
    say(`filter ${JSON.stringify(query)}: ${tools.map((t) => `${t.name} ${row[t.name].ms.toFixed(0)} ms`).join(', ')}`);
  }
  return { tools: tools.map((t) => t.name), rows };
}

function pickerRuns(file, pace) {
  const runs = [];
  for (let round = 0; round < ROUNDS; round++) {
    const args = [path.join(__dirname, 'picker-run.js'), file, ...(pace ? ['--pace', String(pace)] : []), ...KEYSTROKE_QUERIES];
    const run = spawnSync(process.execPath, args, { encoding: 'utf8', env: childEnv });
    if (run.status !== 0) throw new Error(`picker-run failed: ${run.stderr}`);
    runs.push(JSON.parse(run.stdout));
  }
  return runs;
}

const tail = (values) => ({
  p50: percentile(values, 50), p90: percentile(values, 90), p99: percentile(values, 99),
  max: Math.max(...values), count: values.length,
});

function pickerBench(file) {
  const runs = pickerRuns(file);
  return {
    firstScreenMs: median(runs.map((r) => r.firstScreenMs)),
    loadedMs: median(runs.map((r) => r.loadedMs)),
    keystrokeMs: tail(runs.flatMap((r) => r.keystrokesMs)),
    pacedMs: tail(pickerRuns(file, PACE_MS).flatMap((r) => r.keystrokesMs)),
  };
}

function table(filter, picker, file) {
  const bytes = fs.statSync(file).size;
  const lines = [];
  // The cores this process may run on (taskset), not all the machine has.
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  lines.push(`${LINES} paths, ${(bytes / 1e6).toFixed(0)} MB; median of ${ROUNDS} rounds; ${cores} cores, load ${os.loadavg()[0].toFixed(0)}` +
    `${droppedCertificates ? '; Node without NODE_EXTRA_CA_CERTS' : ''}`);
  lines.push('');
  const header = ['query', ...filter.tools.map((t) => `${t} (ms)`), ...(filter.tools.length > 1 ? filter.tools.slice(1).map((t) => `vs ${t.split(' ')[0]}`) : [])];
  lines.push(`| ${header.join(' | ')} |`);
  lines.push(`|${header.map(() => '---').join('|')}|`);
  for (const row of filter.rows) {
    const ours = row[filter.tools[0]].ms;
    const cells = [`\`${row.query}\``, ...filter.tools.map((t) => row[t].ms.toFixed(0)),
      ...filter.tools.slice(1).map((t) => `${(row[t].ms / ours).toFixed(2)}x`)];
    lines.push(`| ${cells.join(' | ')} |`);
  }
  if (gnuTime) {
    const rss = filter.tools.map((t) => `${t.split(' ')[0]} ${Math.max(...filter.rows.map((r) => r[t].rss)).toFixed(0)} MB`);
    lines.push('');
    lines.push(`Peak RSS of the filter: ${rss.join(', ')}.`);
  }
  lines.push('');
  lines.push(`Picker (\`trovek FILE\`, from the process's start): first screen ${picker.firstScreenMs.toFixed(0)} ms, everything loaded ${picker.loadedMs.toFixed(0)} ms; ` +
    `keystroke to answer over ${picker.keystrokeMs.count} keys: p50 ${picker.keystrokeMs.p50.toFixed(1)} ms, p90 ${picker.keystrokeMs.p90.toFixed(1)} ms, p99 ${picker.keystrokeMs.p99.toFixed(1)} ms, max ${picker.keystrokeMs.max.toFixed(1)} ms. ` +
    `The same keys sent every ${PACE_MS} ms, each until the first frame that shows it: p50 ${picker.pacedMs.p50.toFixed(1)} ms, p90 ${picker.pacedMs.p90.toFixed(1)} ms, p99 ${picker.pacedMs.p99.toFixed(1)} ms, max ${picker.pacedMs.max.toFixed(1)} ms.`);
  return lines.join('\n');
}

installPeers();
const file = pathList();
const filter = filterBench(file);
const picker = pickerBench(file);
const text = table(filter, picker, file);
if (JSON_OUT) console.log(JSON.stringify({ filter, picker }, null, 2));
else console.log(text);
if (README) {
  const readme = path.join(root, 'README.md');
  const before = fs.readFileSync(readme, 'utf8');
  const marked = /<!-- cli:start -->[\s\S]*<!-- cli:end -->/;
  if (!marked.test(before)) throw new Error('README.md has no <!-- cli:start --> ... <!-- cli:end --> section');
  const note = `Regenerated by \`npm run bench:cli -- --readme\`; Node ${process.version}.`;
  fs.writeFileSync(readme, before.replace(marked, `<!-- cli:start -->\n${text}\n\n${note}\n<!-- cli:end -->`));
  say('README.md updated');
}
