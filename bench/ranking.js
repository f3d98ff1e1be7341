#!/usr/bin/env node
// `npm run bench:ranking`: how often each engine puts first the candidate a person meant.
// For every corpus in ../shared/corpus (TROVEK_CORPUS_DIR overrides) it makes queries the
// way people type them (bench/ranking/queries.js), split into a tune half (the one the
// schemes' weights were chosen on) and a report half, and asks each trovek scheme and
// each peer for its top 20. Prints hit@1, hit@5 and MRR@20 per corpus for both halves,
// and the trovek schemes' query times; writes the report half's table into README.md
// between the ranking markers (full runs only).
// Flags:
//   --corpus NAME[,NAME]   only these corpora
//   --peers a,b            only these peers (trovek's schemes always run); names:
//                          fzy.js, fzf, fuzzysort, fuzzy-native
//   --count N              queries per corpus, both halves together (default 800)
//   --no-docs              don't touch README.md
'use strict';
const path = require('node:path');
const os = require('node:os');
const { CORPUS_NAMES, corpusDir, corpusExists, readCorpus } = require('./lib/corpus');
const { PEERS } = require('./compare/peers');
const { quantile } = require('./compare/measure');
const { updateReadme } = require('./compare/readme');
const { makeRankingQueries, DEFAULT_COUNT } = require('./ranking/queries');
const { LIMIT, TEXTS, rankQueries, figures } = require('./ranking/evaluate');
const { peerRanks } = require('./ranking/peer-ranks');

const root = path.resolve(__dirname, '..');
const RANKING_PEERS = ['fzy.js', 'fzf', 'fuzzysort', 'fuzzy-native'];
const SCHEMES = ['default', 'smart', 'path'];
const MARKERS = { start: '<!-- ranking:start -->', end: '<!-- ranking:end -->' };

function fail(message) {
  process.stderr.write(`bench:ranking: ${message}\n`);
  process.exit(2);
}

function parseArgs(argv) {
  const options = {
    corpora: [...CORPUS_NAMES], peers: [...RANKING_PEERS], count: DEFAULT_COUNT, docs: true, full: true,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const value = () => {
      const inline = arg.includes('=') ? arg.slice(arg.indexOf('=') + 1) : argv[++i];
      if (inline === undefined) fail(`${arg} needs a value`);
      return inline;
    };
    const list = () => value().split(',').map((s) => s.trim()).filter(Boolean);
    if (arg === '--no-docs') options.docs = false;
    else if (arg.startsWith('--corpus')) options.corpora = list();
    else if (arg.startsWith('--peers')) options.peers = list();
    else if (arg.startsWith('--count')) options.count = Number(value());
    else fail(`unknown argument ${arg}`);
    if (!arg.startsWith('--no-docs')) options.full = false;
  }
  for (const name of options.corpora) if (!CORPUS_NAMES.includes(name)) fail(`unknown corpus ${name}`);
  for (const name of options.peers) if (!RANKING_PEERS.includes(name)) fail(`unknown peer ${name}`);
  if (!Number.isInteger(options.count) || options.count < 2) fail('--count needs an integer of 2 or more');
  return options;
}

const log = (message) => process.stderr.write(`${message}\n`);

function trovekEngines() {
  return SCHEMES.map((scheme) => ({
    id: `trovek:${scheme}`,
    label: `trovek '${scheme}'`,
    scheme,
    async ask(index, text) {
      const matches = scheme === 'default'
        ? await index.queryAsync(text, LIMIT)
        : await index.queryAsync(text, LIMIT, { scheme });
      return TEXTS.trovek(matches);
    },
  }));
}

// Every scheme on one index, query by query and in turns, so that the machine's load
// weighs on each scheme's times alike. Returns per scheme { ranks, times }.
async function rankSchemes(schemes, index, queries) {
  const out = schemes.map(() => ({ ranks: [], times: [] }));
  for (let i = 0; i < queries.length; i++) {
    for (let k = 0; k < schemes.length; k++) {
      const s = (i + k) % schemes.length;
      const { ranks, times } = await rankQueries([queries[i]], (text) => schemes[s].ask(index, text));
      out[s].ranks.push(ranks[0]);
      out[s].times.push(times[0]);
    }
  }
  return out;
}

function peerEngines(ids) {
  return ids.map((id) => ({ id, label: PEERS[id].label }));
}

// { corpus: { engineId: { tune: figures, report: figures } } }; trovek's figures also
// hold the median and p90 milliseconds per query.
async function measure(trovek, trovekSchemes, peers, corpora, count) {
  const results = {};
  for (const corpus of corpora) {
    const lines = readCorpus(corpus);
    const halves = makeRankingQueries(lines, { paths: corpus === 'paths', count });
    results[corpus] = {};
    // The peers run in worker threads (or come from the cache) after trovek is timed.
    const index = await PEERS.trovek.build(trovek, lines);
    const entries = trovekSchemes.map(() => ({}));
    for (const half of ['tune', 'report']) {
      const measured = await rankSchemes(trovekSchemes, index, halves[half]);
      measured.forEach(({ ranks, times }, s) => {
        entries[s][half] = { ...figures(ranks), median: quantile(times, 0.5), p90: quantile(times, 0.9) };
      });
    }
    trovekSchemes.forEach((engine, s) => {
      results[corpus][engine.id] = entries[s];
      log(`${corpus}: ${engine.label}: report MRR ${entries[s].report.mrr.toFixed(3)}`);
    });
    const ranks = await peerRanks(peers.map((p) => p.id), corpus, halves);
    for (const peer of peers) {
      const got = ranks[peer.id];
      if (got.skipped !== undefined) {
        log(`${corpus}: ${peer.label}: skipped: ${got.skipped}`);
        continue;
      }
      results[corpus][peer.id] = { tune: figures(got.tune), report: figures(got.report) };
      log(`${corpus}: ${peer.label}: report MRR ${results[corpus][peer.id].report.mrr.toFixed(3)}`);
    }
  }
  return results;
}

const percent = (x) => `${(x * 100).toFixed(1)}%`;
const cell = (f) => `${percent(f.hit1)} / ${percent(f.hit5)} / ${f.mrr.toFixed(3)}`;

function figuresTable(results, engines, corpora, half) {
  const head = `| engine | ${corpora.join(' | ')} |`;
  const rule = `|---|${corpora.map(() => '---').join('|')}|`;
  const rows = engines.map((e) => `| ${e.label} | ${corpora.map((c) => cell(results[c][e.id][half])).join(' | ')} |`);
  return [head, rule, ...rows].join('\n');
}

function timesTable(results, engines, corpora) {
  const schemes = engines.filter((e) => e.scheme !== undefined);
  const base = schemes[0];
  const head = `| scheme | ${corpora.join(' | ')} |`;
  const rule = `|---|${corpora.map(() => '---').join('|')}|`;
  const rows = schemes.map((e) => {
    const cells = corpora.map((c) => {
      const t = results[c][e.id].report;
      const ratio = t.median / results[c][base.id].report.median;
      return `${t.median.toFixed(2)} (${t.p90.toFixed(2)}) ${ratio.toFixed(2)}×`;
    });
    return `| ${e.label} | ${cells.join(' | ')} |`;
  });
  return [head, rule, ...rows].join('\n');
}

function render(results, engines, corpora, count) {
  const about = `${count / 2} queries per half and corpus; each cell is hit@1 / hit@5 / MRR@20 of the candidate ` +
    `the query was made from; Node ${process.version}, ${os.cpus()[0]?.model.split(' ').slice(0, 2).join(' ') ?? ''}.`;
  return [
    `Report half (${about.trim()})`,
    '',
    figuresTable(results, engines, corpora, 'report'),
    '',
    'Tune half:',
    '',
    figuresTable(results, engines, corpora, 'tune'),
    '',
    'Median (p90) milliseconds per top-20 query on the report half, and the median as a multiple of the default scheme\'s:',
    '',
    timesTable(results, engines, corpora),
    '',
    'Regenerated by `npm run bench:ranking`; do not edit by hand.',
  ].join('\n');
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const corpora = options.corpora.filter((name) => {
    if (corpusExists(name)) return true;
    log(`${name}: skipped: no ${name}.txt in ${corpusDir()}`);
    return false;
  });
  if (corpora.length === 0) fail(`no corpus found in ${corpusDir()}`);
  const schemes = trovekEngines();
  const peers = peerEngines(options.peers);
  const results = await measure(require(root), schemes, peers, corpora, options.count);
  const engines = [...schemes, ...peers.filter((p) => corpora.every((c) => results[c][p.id] !== undefined))];
  const text = render(results, engines, corpora, options.count);
  process.stdout.write(`${text}\n`);
  if (options.docs && options.full && corpora.length === CORPUS_NAMES.length) {
    if (updateReadme(path.join(root, 'README.md'), text, MARKERS)) log('README.md: ranking table updated');
    else log('README.md: no ranking markers; left alone');
  }
}

main().catch((error) => {
  process.stderr.write(`${error.stack ?? error}\n`);
  process.exit(1);
});
