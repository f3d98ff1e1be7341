#!/usr/bin/env node
// `npm run test:leaks`: 100k queries and additions on one live index, with the resident set
// size sampled after a forced collection every few thousand operations. Memory that a call
// fails to release shows as a curve that keeps climbing; a sound build levels off once the
// index has taken in its pool of candidates.
//
// Every operation kind that allocates native memory takes part: additions (all but the
// first few are duplicates, so the index itself stops growing), queries with results,
// queries refused by the needle bound, conversions that throw, and short-lived indexes
// collected with tasks still pending. Flags: --ops=N (default 100000), --svg=FILE writes the
// curve as an SVG plot. Exits non-zero when the curve does not level off.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { TrovekIndex } = require(path.join(__dirname, '..'));

const arg = (name, fallback) => process.argv.find((a) => a.startsWith(`--${name}=`))?.split('=')[1] ?? fallback;
const totalOps = Number(arg('ops', 100000));
const svgFile = arg('svg', null);
const WAVE = 2000; // operations in flight at once, then awaited
if (typeof global.gc !== 'function') {
  console.error('leak-check: run with node --expose-gc (npm run test:leaks does)');
  process.exit(2);
}

const pool = Array.from({ length: 20000 }, (_, i) => `${['get', 'set', 'src/', 'Node', 'parse_'][i % 5]}Item${i}_${(i * 7919) % 1000}`);
const queries = ['gi', 'src', 'NodeItem', 'parse_1', 'Item19', 'sI', 'x', 'get_Item', 'Ω', 'item0_0'];
const tooLong = 'q'.repeat(3276);

function mb() {
  global.gc();
  return process.memoryUsage().rss / (1024 * 1024);
}

async function wave(index, start, count) {
  const pending = [];
  for (let op = start; op < start + count; op += 1) {
    switch (op % 10) {
      case 0: case 1: case 2: { // an addition from the pool: mostly duplicates after warm-up
        const at = (op * 37) % pool.length;
        pending.push(index.addCandidatesAsync(pool.slice(at, at + 20).map((text) => ({ text, source: 'pool' }))));
        break;
      }
      case 3: // a refused query
        pending.push(index.queryAsync(tooLong, 5).then(() => { throw new Error('not refused'); }, () => 0));
        break;
      case 4: // a conversion that throws after converting half the batch
        try { index.addCandidatesAsync([{ text: 'half' }, { text: 'way' }, { text: 7 }]); } catch { /* expected */ }
        break;
      case 5: // a short-lived index, dropped with its tasks pending
        (() => {
          const scratch = new TrovekIndex();
          pending.push(scratch.addCandidatesAsync(pool.slice(0, 50).map((text) => ({ text }))));
          pending.push(scratch.queryAsync('Item', 10));
        })();
        break;
      default:
        pending.push(index.queryAsync(queries[op % queries.length], 1 + (op % 50)));
    }
  }
  await Promise.all(pending);
}

function plot(samples, file) {
  const w = 640, h = 360, pad = 48;
  const maxX = samples[samples.length - 1].ops;
  const maxY = Math.ceil(Math.max(...samples.map((s) => s.rss)) / 10) * 10;
  const x = (v) => pad + (v / maxX) * (w - 2 * pad);
  const y = (v) => h - pad - (v / maxY) * (h - 2 * pad);
  const points = samples.map((s) => `${x(s.ops).toFixed(1)},${y(s.rss).toFixed(1)}`).join(' ');
  const ticks = [0, 0.25, 0.5, 0.75, 1].map((f) => `<text x="${pad - 6}" y="${y(f * maxY) + 4}" text-anchor="end">${(f * maxY).toFixed(0)}</text>` +
    `<text x="${x(f * maxX)}" y="${h - pad + 18}" text-anchor="middle">${Math.round(f * maxX / 1000)}k</text>`).join('');
  fs.writeFileSync(file, `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" font-family="sans-serif" font-size="12">
<rect width="100%" height="100%" fill="white"/>
<text x="${w / 2}" y="20" text-anchor="middle" font-size="14">trovek: resident memory over ${maxX} operations on one index</text>
<line x1="${pad}" y1="${h - pad}" x2="${w - pad}" y2="${h - pad}" stroke="black"/><line x1="${pad}" y1="${pad}" x2="${pad}" y2="${h - pad}" stroke="black"/>
${ticks}<text x="${w / 2}" y="${h - 10}" text-anchor="middle">operations</text>
<text x="14" y="${h / 2}" transform="rotate(-90 14 ${h / 2})" text-anchor="middle">RSS (MB)</text>
<polyline fill="none" stroke="#c33" stroke-width="2" points="${points}"/>
</svg>\n`);
}

(async () => {
  const index = new TrovekIndex();
  const samples = [{ ops: 0, rss: mb() }];
  console.log('operations  rss_mb  index_len');
  console.log(`${String(0).padStart(10)}  ${samples[0].rss.toFixed(1).padStart(6)}  ${String(index.len()).padStart(9)}`);
  for (let done = 0; done < totalOps; done += WAVE) {
    await wave(index, done, Math.min(WAVE, totalOps - done));
    const sample = { ops: Math.min(done + WAVE, totalOps), rss: mb() };
    samples.push(sample);
    if (samples.length % 5 === 1 || sample.ops === totalOps) {
      console.log(`${String(sample.ops).padStart(10)}  ${sample.rss.toFixed(1).padStart(6)}  ${String(index.len()).padStart(9)}`);
    }
  }
  if (svgFile) plot(samples, svgFile);

  // Level: the second half of the run may not keep growing. Compare the mean of the last
  // quarter with the mean of the second quarter; allow a little allocator noise.
  const q = Math.floor(samples.length / 4);
  const mean = (list) => list.reduce((a, s) => a + s.rss, 0) / list.length;
  const early = mean(samples.slice(q, 2 * q));
  const late = mean(samples.slice(3 * q));
  const growth = late - early;
  const allowed = Math.max(4, early * 0.03);
  const perOp = (growth * 1024 * 1024) / (samples[samples.length - 1].ops - samples[2 * q].ops);
  console.log(`leak-check: index holds ${index.len()} candidates; rss ${samples[0].rss.toFixed(1)} MB at start, ` +
    `${early.toFixed(1)} MB in the second quarter, ${late.toFixed(1)} MB in the last (growth ${growth.toFixed(1)} MB, ` +
    `${perOp.toFixed(1)} bytes per operation; allowed ${allowed.toFixed(1)} MB)`);
  if (growth > allowed) {
    console.log('leak-check: FAIL: resident memory keeps growing');
    process.exit(1);
  }
  console.log('leak-check: ok: resident memory levels off');
})();
