#!/usr/bin/env node
// `npm run bench`: trovek against the fuzzy matchers a Node user would pick instead,
// side by side in one process, on every corpus in ../shared/corpus
// (TROVEK_CORPUS_DIR overrides). Prints a markdown table and writes
//   bench/results/compare-<time>.json   raw results (git-ignored)
//   docs/bench.svg                      latency chart (full runs only)
//   README.md                           the table between the bench markers (full runs only)
// Flags:
//   --corpus NAME[,NAME]   only these corpora (repeatable)
//   --peers a,b            only these peers (trovek is always measured); names:
//                          fuzzy-native, fuzzy-native-4t, ufuzzy, fuzzysort, fzy.js, fzf, fuse.js
//   --quick                fewer repetitions and a smaller time budget per engine
//   --no-docs              don't touch docs/bench.svg and README.md
//   --render FILE          measure nothing: print and write the docs from a results JSON
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { CORPUS_NAMES, corpusDir, corpusExists, readCorpus } = require('./lib/corpus');
const { makeQueries, DEFAULT_SEED } = require('./lib/queries');
const { PEERS, DEFAULT_PEERS } = require('./compare/peers');
const { measureBuild, measureQueries, measureFloor, settleAsync } = require('./compare/measure');
const { probeAll } = require('./compare/memory');
const { measureIntake } = require('./compare/intake');
const { measureLinearity } = require('./compare/linearity');
const report = require('./compare/report');
const { renderChart } = require('./compare/chart');
const { updateReadme } = require('./compare/readme');

const root = path.resolve(__dirname, '..');
const LIMIT = 20;

function usageError(message) {
  const error = new Error(message);
  error.usage = true;
  return error;
}

function parseArgs(argv) {
  const options = { corpora: [], peers: null, quick: false, docs: true, render: null };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      const inline = arg.includes('=') ? arg.slice(arg.indexOf('=') + 1) : argv[++i];
      if (inline === undefined) throw usageError(`${arg} needs a value`);
      return inline.split(',').map((s) => s.trim()).filter(Boolean);
    };
    if (arg === '--quick') options.quick = true;
    else if (arg === '--no-docs') options.docs = false;
    else if (arg.startsWith('--corpus')) options.corpora.push(...value());
    else if (arg.startsWith('--peers')) options.peers = value();
    else if (arg.startsWith('--render')) options.render = value()[0];
    else throw usageError(`unknown argument ${arg}`);
  }
  for (const name of options.corpora) {
    if (!CORPUS_NAMES.includes(name)) throw usageError(`unknown corpus ${name} (known: ${CORPUS_NAMES.join(', ')})`);
  }
  for (const name of options.peers ?? []) {
    if (!DEFAULT_PEERS.includes(name)) throw usageError(`unknown peer ${name} (known: ${DEFAULT_PEERS.join(', ')})`);
  }
  options.corpora = options.corpora.length === 0
    ? [...CORPUS_NAMES]
    : CORPUS_NAMES.filter((n) => options.corpora.includes(n));
  options.peers ??= [...DEFAULT_PEERS];
  return options;
}

const log = (message) => process.stderr.write(`${message}\n`);

// Loads every engine once; an engine that cannot load is reported as skipped.
async function loadEngines(ids) {
  const engines = [];
  for (const id of ids) {
    const peer = PEERS[id];
    try {
      engines.push({ id, label: peer.label, peer, module: await peer.load() });
    } catch (error) {
      log(`${peer.label}: skipped: ${error.message.split('\n')[0]}`);
      engines.push({ id, label: peer.label, peer, reason: error.message.split('\n')[0] });
    }
  }
  return engines;
}

async function measureEngine(engine, lines, queries, settings) {
  if (!engine.module) return { id: engine.id, label: engine.label, status: 'skipped', reason: engine.reason };
  const built = await measureBuild(() => engine.peer.build(engine.module, lines, LIMIT));
  const index = built.index;
  const timing = await measureQueries((q) => engine.peer.query(index, q, LIMIT), queries, settings);
  const { perQueryMs, ...summary } = timing;
  return {
    id: engine.id,
    label: engine.label,
    status: 'ok',
    buildMs: built.buildMs,
    stored: typeof index.len === 'function' ? index.len() : lines.length,
    ...summary,
    perQueryMs,
  };
}

function machine() {
  const cpu = os.cpus()[0]?.model?.replace(/\s+/g, ' ').trim() ?? 'unknown CPU';
  return `Node ${process.version}, ${cpu}, ${os.availableParallelism?.() ?? os.cpus().length} threads`;
}

function writeResults(results) {
  const dir = path.join(root, 'bench', 'results');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `compare-${results.meta.date.replace(/[:.]/g, '-')}.json`);
  fs.writeFileSync(file, `${JSON.stringify(results, null, 2)}\n`);
  fs.writeFileSync(path.join(dir, 'compare-latest.json'), `${JSON.stringify(results, null, 2)}\n`);
  return file;
}

function readmeBlock(results) {
  const parts = [
    `Median (p90) milliseconds per top-${results.meta.limit} query over ${results.meta.queriesPerCorpus} generated completion queries per corpus, and each peer's median as a multiple of trovek's; ${results.meta.machine}. Regenerated by \`npm run bench\`; do not edit by hand.`,
    '',
    report.compactTable(results),
    '',
    'The same as multiples of the memchr floor (one `Buffer.indexOf` pass over the whole corpus for an absent byte), and the fastest peer\'s median over trovek\'s:',
    '',
    report.floorTable(results),
    '',
    report.buildTable(results),
  ];
  if (results.intake) parts.push('', report.intakeTable(results.intake));
  if (results.linearity) parts.push('', `Linearity (${results.linearity.note}):`, '', report.linearityTable(results.linearity));
  return parts.join('\n');
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  if (options.render) {
    const results = JSON.parse(fs.readFileSync(path.resolve(options.render), 'utf8'));
    console.log(report.fullReport(results));
    writeDocs(results);
    return;
  }
  const settings = options.quick ? { reps: 2, budgetMs: 4000 } : { reps: 5, budgetMs: 10000 };
  const floorReps = options.quick ? 21 : 101;
  const present = options.corpora.filter((name) => corpusExists(name));
  for (const name of options.corpora.filter((n) => !present.includes(n))) {
    log(`corpus ${name}: skipped, not found in ${corpusDir()}`);
  }
  if (present.length === 0) {
    log(`no corpus found in ${corpusDir()} (set TROVEK_CORPUS_DIR); nothing to measure`);
    return;
  }

  // trovek first, as every ratio is taken against it.
  const engines = await loadEngines(['trovek', ...options.peers]);
  const trovek = engines.find((e) => e.id === 'trovek');

  const results = {
    meta: {
      date: new Date().toISOString(),
      machine: machine(),
      quick: options.quick,
      limit: LIMIT,
      seed: DEFAULT_SEED,
      queriesPerCorpus: 60,
      budgetMsPerEngine: settings.budgetMs,
      maxReps: settings.reps,
    },
    corpora: [],
  };

  for (const name of present) {
    const lines = readCorpus(name);
    const queries = makeQueries(lines, { count: results.meta.queriesPerCorpus });
    const floor = { ...measureFloor(lines, floorReps), reps: floorReps };
    log(`${name}: ${lines.length} lines, ${queries.length} queries, floor ${report.ms(floor.floorMs)} ms`);
    const corpus = {
      name, lines: lines.length, floor, queries: queries.map((q) => ({ text: q.text, kind: q.kind })), engines: [],
    };
    for (const engine of engines) {
      const measured = await measureEngine(engine, lines, queries, settings);
      await settleAsync();
      corpus.engines.push(measured);
      if (measured.status === 'ok') {
        log(`  ${engine.label}: median ${report.ms(measured.medianMs)} ms, p90 ${report.ms(measured.p90Ms)} ms, build ${report.ms(measured.buildMs)} ms (${measured.queries} queries × ${measured.reps})`);
      }
    }
    results.corpora.push(corpus);
  }

  log('memory: each index built in a fresh process');
  const jobs = results.corpora.flatMap((corpus) => corpus.engines
    .filter((engine) => engine.status === 'ok')
    .map((engine) => ({ id: engine.id, corpus: corpus.name, engine })));
  const cores = os.availableParallelism?.() ?? os.cpus().length;
  const probes = await probeAll(jobs, Math.max(1, Math.min(4, Math.floor(cores / 2))));
  jobs.forEach(({ engine }, i) => { engine.memory = probes[i]; });

  if (trovek.module && present.includes('identifiers')) {
    log('intake: identifiers in one batch');
    results.intake = await measureIntake(trovek.module, 'identifiers', readCorpus('identifiers'), { reps: settings.reps });
    const identifiers = results.corpora.find((corpus) => corpus.name === 'identifiers');
    results.intake.memory = ['trovek', 'fuzzy-native'].map((id) => {
      const engine = identifiers.engines.find((e) => e.id === id);
      return { id, label: PEERS[id].label, ...(engine?.memory ?? { status: 'skipped', reason: engine?.reason ?? 'not measured' }) };
    });
  }
  if (trovek.module && CORPUS_NAMES.every((name) => present.includes(name))) {
    log('linearity: 10 k, 100 k, 1 M candidates');
    results.linearity = await measureLinearity(trovek.module, CORPUS_NAMES.map(readCorpus), {
      reps: Math.min(settings.reps, 3), budgetMs: settings.budgetMs, limit: LIMIT, seed: DEFAULT_SEED,
    });
  }

  console.log(report.fullReport(results));
  const file = writeResults(results);
  log(`\nraw results: ${path.relative(root, file)}`);
  if (options.docs) writeDocs(results);
}

// The docs show a complete run only: every corpus, every peer, trovek measured.
function writeDocs(results) {
  const names = results.corpora.map((corpus) => corpus.name);
  const ids = new Set(results.corpora.flatMap((corpus) => corpus.engines.map((engine) => engine.id)));
  const complete = CORPUS_NAMES.every((n) => names.includes(n)) && DEFAULT_PEERS.every((id) => ids.has(id))
    && results.corpora.every((corpus) => corpus.engines.some((e) => e.id === 'trovek' && e.status === 'ok'));
  if (!complete) {
    log('docs/bench.svg and README.md left alone: not a complete run (all corpora, all peers, trovek loaded)');
    return;
  }
  fs.mkdirSync(path.join(root, 'docs'), { recursive: true });
  fs.writeFileSync(path.join(root, 'docs', 'bench.svg'), renderChart(results));
  const readme = path.join(root, 'README.md');
  if (updateReadme(readme, readmeBlock(results))) log('wrote docs/bench.svg and the table in README.md');
  else log('wrote docs/bench.svg; README.md has no bench markers, table not written');
}

main().catch((error) => {
  log(`bench: ${error.usage ? error.message : error.stack || error.message}`);
  process.exit(1);
});
