'use strict';
// The README's chart: median query latency per engine, grouped by corpus, on a log
// scale, with each corpus's memchr floor as a dashed line. Plain SVG, written by hand.

const COLORS = ['#d6336c', '#1c7ed6', '#74c0fc', '#37b24d', '#f59f00', '#7048e8', '#868e96', '#e8590c', '#0ca678'];

const escape = (text) => String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function label(value) {
  if (value >= 100) return value.toFixed(0);
  if (value >= 10) return value.toFixed(1);
  if (value >= 1) return value.toFixed(2);
  return value.toFixed(3);
}

function renderChart(results) {
  const corpora = results.corpora;
  const ids = [];
  const labels = new Map();
  for (const corpus of corpora) {
    for (const engine of corpus.engines) {
      if (engine.status === 'ok' && !labels.has(engine.id)) {
        ids.push(engine.id);
        labels.set(engine.id, engine.label);
      }
    }
  }
  const values = corpora.flatMap((corpus) => [
    corpus.floor.floorMs,
    ...corpus.engines.filter((e) => e.status === 'ok').map((e) => e.medianMs),
  ]).filter((v) => v > 0);
  // Room below the lowest value, so the floor line stands clear of the axis.
  const lowExp = Math.floor(Math.log10(Math.min(...values)) - 0.5);
  const highExp = Math.ceil(Math.log10(Math.max(...values)));

  const bar = 22;
  const gap = 40;
  const groupWidth = ids.length * bar;
  const left = 64;
  const top = 40;
  const plotHeight = 300;
  const legendHeight = 24 * Math.ceil(ids.length / 4);
  const width = left + corpora.length * (groupWidth + gap) + gap;
  const height = top + plotHeight + 40 + legendHeight + 16;
  const y = (v) => top + plotHeight * (highExp - Math.log10(v)) / (highExp - lowExp);

  const out = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" font-family="Helvetica, Arial, sans-serif" font-size="11">`);
  out.push(`<rect width="${width}" height="${height}" fill="#ffffff"/>`);
  out.push(`<text x="${left}" y="20" font-size="14" font-weight="bold">Median query latency, top ${results.meta.limit}, ms (log scale; lower is better)</text>`);
  for (let exp = lowExp; exp <= highExp; exp++) {
    const yy = y(10 ** exp).toFixed(1);
    out.push(`<line x1="${left}" y1="${yy}" x2="${width - gap / 2}" y2="${yy}" stroke="#dee2e6"/>`);
    out.push(`<text x="${left - 6}" y="${yy}" text-anchor="end" dominant-baseline="middle">${escape(String(Number((10 ** exp).toPrecision(1))))}</text>`);
  }
  corpora.forEach((corpus, g) => {
    const x0 = left + gap + g * (groupWidth + gap);
    ids.forEach((id, i) => {
      const engine = corpus.engines.find((e) => e.id === id && e.status === 'ok');
      if (!engine || !(engine.medianMs > 0)) return;
      const x = x0 + i * bar;
      const yy = y(engine.medianMs);
      out.push(`<rect x="${x + 2}" y="${yy.toFixed(1)}" width="${bar - 4}" height="${(top + plotHeight - yy).toFixed(1)}" fill="${COLORS[i % COLORS.length]}"><title>${escape(`${labels.get(id)} on ${corpus.name}: ${label(engine.medianMs)} ms`)}</title></rect>`);
      out.push(`<text x="${x + bar / 2}" y="${(yy - 4).toFixed(1)}" text-anchor="middle" font-size="9">${escape(label(engine.medianMs))}</text>`);
    });
    const floorY = y(corpus.floor.floorMs).toFixed(1);
    out.push(`<line x1="${x0 - 4}" y1="${floorY}" x2="${x0 + groupWidth + 4}" y2="${floorY}" stroke="#212529" stroke-dasharray="4 3"/>`);
    out.push(`<text x="${x0 + groupWidth / 2}" y="${(Number(floorY) + 12).toFixed(1)}" text-anchor="middle" font-size="10" stroke="#ffffff" stroke-width="3" paint-order="stroke">memchr floor ${escape(label(corpus.floor.floorMs))} ms</text>`);
    out.push(`<text x="${x0 + groupWidth / 2}" y="${top + plotHeight + 18}" text-anchor="middle" font-size="12">${escape(corpus.name)} (${Math.round(corpus.lines / 1000)} k)</text>`);
  });
  out.push(`<line x1="${left}" y1="${top + plotHeight}" x2="${width - gap / 2}" y2="${top + plotHeight}" stroke="#495057"/>`);
  ids.forEach((id, i) => {
    const lx = left + (i % 4) * 180;
    const ly = top + plotHeight + 40 + Math.floor(i / 4) * 24;
    out.push(`<rect x="${lx}" y="${ly}" width="12" height="12" fill="${COLORS[i % COLORS.length]}"/>`);
    out.push(`<text x="${lx + 18}" y="${ly + 10}">${escape(labels.get(id))}</text>`);
  });
  out.push('</svg>');
  return `${out.join('\n')}\n`;
}

module.exports = { renderChart };
