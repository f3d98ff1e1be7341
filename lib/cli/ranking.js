'use strict';
// The best matches of a query in the order --tiebreak asks for. The index orders
// equal scores by input order; shorter lines first needs the whole group of the
// last score kept, so the index is asked for more until its answer ends past that
// group (or holds every match).

const MAX_LIMIT = 4294967295;

function byScoreThenLength(a, b) {
  return b.score - a.score || a.text.length - b.text.length;
}

// `syntax`: how the index reads the query (its `syntax` option); undefined for one needle.
async function bestMatches(index, query, limit, tiebreak = 'index', syntax = undefined) {
  const options = syntax === undefined ? undefined : { syntax };
  if (tiebreak !== 'length') return index.queryAsync(query, limit, options);
  let ask = limit;
  for (;;) {
    const matches = await index.queryAsync(query, ask, options);
    const complete = matches.length < ask || ask === MAX_LIMIT;
    if (complete || matches[ask - 1].score < matches[limit - 1].score) {
      // A stable sort keeps input order among lines of equal score and length.
      return matches.sort(byScoreThenLength).slice(0, limit);
    }
    ask = Math.min(MAX_LIMIT, ask * 4);
  }
}

module.exports = { bestMatches };
