'use strict';
// Markdown tables from one run's results: the full table printed to the terminal and
// the compact one kept in the README.

const MB = 1024 * 1024;

function ms(value) {
  if (!Number.isFinite(value)) return '–';
  if (value >= 100) return value.toFixed(0);
  if (value >= 10) return value.toFixed(1);
  if (value >= 1) return value.toFixed(2);
  return value.toFixed(3);
}

function ratio(value) {
  if (!Number.isFinite(value)) return '–';
  if (value >= 100) return `${value.toFixed(0)}×`;
  if (value >= 10) return `${value.toFixed(1)}×`;
  return `${value.toFixed(2)}×`;
}

// Deltas within measuring noise of zero read as 0, not "-0.0".
const mb = (bytes) => (Number.isFinite(bytes) ? Math.max(bytes / MB, 0).toFixed(1) : '–');
const bytesEach = (bytes) => `${Math.max(bytes, 0).toFixed(0)} B`;
const thousands = (count) => `${Math.round(count / 1000)} k`;

function table(header, rows, alignRight = header.map((_, i) => i > 0)) {
  const line = (cells) => `| ${cells.join(' | ')} |`;
  return [
    line(header),
    line(alignRight.map((right) => (right ? '---:' : '---'))),
    ...rows.map(line),
  ].join('\n');
}

const measured = (corpus) => corpus.engines.filter((engine) => engine.status === 'ok');
const trovekOf = (corpus) => corpus.engines.find((engine) => engine.id === 'trovek' && engine.status === 'ok');

// One row per engine and corpus, every figure; ratios against trovek and the floor.
function fullTable(results) {
  const rows = [];
  for (const corpus of results.corpora) {
    const trovek = trovekOf(corpus);
    for (const engine of corpus.engines) {
      if (engine.status !== 'ok') {
        rows.push([corpus.name, engine.label, `skipped: ${engine.reason}`, '', '', '', '', '', '', '', '']);
        continue;
      }
      rows.push([
        corpus.name,
        engine.label,
        ms(engine.medianMs),
        ms(engine.p90Ms),
        trovek ? ratio(engine.medianMs / trovek.medianMs) : '–',
        ratio(engine.medianMs / corpus.floor.floorMs),
        ratio(engine.p90Ms / corpus.floor.floorMs),
        ms(engine.buildMs),
        mb(engine.memory?.heapExternalBytes),
        mb(engine.memory?.rssBytes),
        `${engine.queries}×${engine.reps}`,
      ]);
    }
    rows.push([corpus.name, 'memchr floor', ms(corpus.floor.floorMs), '', '', '1×', '', '', '', '', `${corpus.floor.reps}`]);
  }
  return table(
    ['corpus', 'engine', 'median ms', 'p90 ms', 'median / trovek', 'median / floor', 'p90 / floor',
      'build ms', 'heap+ext MB¹', 'RSS MB¹', 'queries×reps'],
    rows,
    [false, false, true, true, true, true, true, true, true, true, true],
  );
}

// Engines measured on any corpus, in run order, with their labels.
function engineColumns(results) {
  const ids = [];
  const labels = new Map();
  for (const corpus of results.corpora) {
    for (const engine of measured(corpus)) {
      if (!labels.has(engine.id)) {
        ids.push(engine.id);
        labels.set(engine.id, engine.label);
      }
    }
  }
  return { ids, labels };
}

const engineIn = (corpus, id) => corpus.engines.find((e) => e.id === id && e.status === 'ok');

// The README's table: corpora as rows, engines as columns, "median (p90)" per cell.
function compactTable(results) {
  const { ids, labels } = engineColumns(results);
  const rows = results.corpora.map((corpus) => {
    const trovek = trovekOf(corpus);
    const cells = ids.map((id) => {
      const engine = corpus.engines.find((e) => e.id === id && e.status === 'ok');
      if (!engine) return '–';
      const versus = trovek && id !== 'trovek' ? ` ${ratio(engine.medianMs / trovek.medianMs)}` : '';
      return `${ms(engine.medianMs)} (${ms(engine.p90Ms)})${versus}`;
    });
    return [corpus.name, thousands(corpus.lines), ...cells, ms(corpus.floor.floorMs)];
  });
  return table(['corpus', 'candidates', ...ids.map((id) => labels.get(id)), 'memchr floor'], rows);
}

// Each engine's latency as a multiple of the floor, "median (p90)" per cell, and
// trovek's lead over the fastest peer.
function floorTable(results) {
  const { ids, labels } = engineColumns(results);
  const rows = results.corpora.map((corpus) => {
    const floorMs = corpus.floor.floorMs;
    const cells = ids.map((id) => {
      const engine = engineIn(corpus, id);
      return engine ? `${ratio(engine.medianMs / floorMs)} (${ratio(engine.p90Ms / floorMs)})` : '–';
    });
    const trovek = trovekOf(corpus);
    const peers = measured(corpus).filter((e) => e.id !== 'trovek');
    const fastest = peers.reduce((best, e) => (best && best.medianMs <= e.medianMs ? best : e), null);
    const lead = trovek && fastest ? `${ratio(fastest.medianMs / trovek.medianMs)} (${fastest.label})` : '–';
    return [corpus.name, ...cells, lead];
  });
  return table(['corpus / floor', ...ids.map((id) => labels.get(id)), 'fastest peer / trovek'], rows);
}

// Index build time and the RSS the index adds to a fresh process.
function buildTable(results) {
  const { ids, labels } = engineColumns(results);
  const rows = ids.map((id) => [labels.get(id), ...results.corpora.map((corpus) => {
    const engine = engineIn(corpus, id);
    if (!engine) return '–';
    return `${ms(engine.buildMs)} ms, ${mb(engine.memory?.rssBytes)} MB`;
  })]);
  return table(['index build, RSS', ...results.corpora.map((corpus) => corpus.name)], rows, [false, ...results.corpora.map(() => true)]);
}

function intakeTable(intake) {
  const rows = [
    ['trovek, one batch, end to end', `${ms(intake.trovek.endToEndMs)} ms`],
    ['trovek, script thread (the call until it returns its promise)', `${ms(intake.trovek.scriptThreadMs)} ms`],
  ];
  for (const engine of intake.memory) {
    if (engine.status !== 'ok') {
      rows.push([`${engine.label}: memory`, `skipped: ${engine.reason}`]);
      continue;
    }
    rows.push([`${engine.label}: RSS per candidate (${engine.stored} stored, fresh process)`, bytesEach(engine.rssPerCandidate)]);
  }
  return table([`intake: ${intake.corpus}, ${intake.lines} lines (${intake.trovek.added} added), median of ${intake.reps}`, 'value'], rows, [false, true]);
}

function linearityTable(linearity) {
  const rows = linearity.sizes.map((size) => [
    thousands(size.candidates),
    ms(size.intakeMs),
    (size.intakeMs * 1e6 / size.candidates).toFixed(0),
    ms(size.medianMs),
    ms(size.p90Ms),
    (size.medianMs * 1e6 / size.candidates).toFixed(2),
  ]);
  return table(['candidates', 'intake ms', 'intake ns / candidate', 'query median ms', 'query p90 ms', 'query ns / candidate'], rows);
}

function fullReport(results) {
  const parts = [`## Query latency, top ${results.meta.limit}, ${results.meta.machine}`, '', fullTable(results), '',
    '¹ what the built index adds to a fresh process (after a full collection)'];
  if (results.intake) parts.push('', '## Intake', '', intakeTable(results.intake));
  if (results.linearity) parts.push('', `## Linearity (trovek; ${results.linearity.note})`, '', linearityTable(results.linearity));
  return parts.join('\n');
}

module.exports = { fullReport, compactTable, floorTable, buildTable, intakeTable, linearityTable, ms, ratio };
