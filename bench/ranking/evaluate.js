'use strict';
// Where an engine puts the candidate each query was made from, and the figures over a
// set of queries: hit@1 and hit@5 (the share of queries whose candidate comes first, or
// in the first five) and MRR@20 (the mean of 1 / rank, 0 past rank 20).
const { nowMs } = require('../compare/measure');

const LIMIT = 20;

// The texts of one answer, best first, for each engine's result shape.
const TEXTS = {
  trovek: (matches) => matches.map((m) => m.text),
  'fuzzy-native': (matches) => matches.map((m) => m.value),
  fuzzysort: (matches) => Array.from(matches, (m) => m.target),
  'fzy.js': (matches) => matches.map((m) => m.item),
  fzf: (matches) => matches.map((m) => m.item),
};

// 1-based rank of `from` in the answer, 0 when it is not among the first LIMIT. A corpus
// may hold a text twice; either copy counts.
function rankOf(texts, from) {
  const at = texts.slice(0, LIMIT).indexOf(from);
  return at < 0 ? 0 : at + 1;
}

// Runs every query through `ask(text)` (an answer's texts, maybe a promise) and returns
// the rank and the milliseconds of each, in query order.
async function rankQueries(queries, ask) {
  const ranks = new Array(queries.length);
  const times = new Array(queries.length);
  for (let i = 0; i < queries.length; i++) {
    const start = nowMs();
    const texts = await ask(queries[i].text);
    times[i] = nowMs() - start;
    ranks[i] = rankOf(texts, queries[i].from);
  }
  return { ranks, times };
}

function figures(ranks) {
  const count = ranks.length || 1;
  let hit1 = 0;
  let hit5 = 0;
  let reciprocal = 0;
  for (const rank of ranks) {
    if (rank === 1) hit1++;
    if (rank >= 1 && rank <= 5) hit5++;
    if (rank >= 1) reciprocal += 1 / rank;
  }
  return { hit1: hit1 / count, hit5: hit5 / count, mrr: reciprocal / count };
}

module.exports = { LIMIT, TEXTS, rankOf, rankQueries, figures };
