'use strict';
// Is trovek's cost linear in the corpus? Intake and query time per candidate at 10 k,
// 100 k and 1 M candidates, all three drawn from one mixed list so only the size
// changes.
//
// The list: the three corpora concatenated and de-duplicated ignoring ASCII case (the
// index drops such duplicates, so every size holds exactly as many candidates as it
// is given), topped up to 1 M with copies suffixed "_2", "_3"..., shuffled with a fixed
// seed; each size is a prefix of it.
const { makeQueries, makeRandom } = require('../lib/queries');
const { timeTrovekIntake } = require('./intake');
const { measureQueries, settleAsync } = require('./measure');

const SIZES = [10_000, 100_000, 1_000_000];
const NOTE = 'the three corpora concatenated, de-duplicated ignoring case, topped up to 1 M with suffixed copies, shuffled';

function mixedList(corpora, size, seed) {
  const seen = new Set();
  const list = [];
  const add = (text) => {
    const key = text.toLowerCase();
    if (seen.has(key)) return;
    seen.add(key);
    list.push(text);
  };
  const base = corpora.flat();
  for (const text of base) add(text);
  for (let copy = 2; list.length < size; copy++) {
    for (const text of base) {
      if (list.length >= size) break;
      add(`${text}_${copy}`);
    }
  }
  const random = makeRandom(seed);
  for (let i = list.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [list[i], list[j]] = [list[j], list[i]];
  }
  return list.slice(0, size);
}

async function measureLinearity(trovekModule, corpora, { reps, budgetMs, limit, seed }) {
  const all = mixedList(corpora, SIZES[SIZES.length - 1], seed);
  const queries = makeQueries(all, { seed });
  const sizes = [];
  for (const candidates of SIZES) {
    const lines = all.slice(0, candidates);
    const intake = await timeTrovekIntake(trovekModule.TrovekIndex, lines, reps);
    const index = new trovekModule.TrovekIndex();
    await index.addCandidatesAsync(lines.map((text) => ({ text })));
    const timing = await measureQueries((q) => index.queryAsync(q, limit), queries, { reps, budgetMs });
    sizes.push({
      candidates: index.len(), intakeMs: intake.endToEndMs,
      medianMs: timing.medianMs, p90Ms: timing.p90Ms, reps: timing.reps,
    });
    await settleAsync();
  }
  return { note: NOTE, queries: queries.map((q) => q.text), sizes };
}

module.exports = { measureLinearity, mixedList, SIZES };
