'use strict';
// `trovek --filter QUERY`: load everything, ask once, print the matching lines best
// first. Like grep, the exit status says whether anything matched. An empty query
// matches every line, in input order, as in fzf.

const { bestMatches } = require('./ranking');

const MAX_LIMIT = 4294967295;
const PAGE = 10000; // lines read back at a time for an empty query

function formatMatch(match, { json, score }) {
  if (json) return JSON.stringify(match);
  return score ? `${match.text}\t${match.score}` : match.text;
}

// Resolves with the exit status: 0 when something matched, 1 when nothing did.
async function runFilter({ index, load, query, limit = MAX_LIMIT, json, score, printQuery, tiebreak, syntax, scheme, write }) {
  await load();
  if (printQuery) write(`${query}\n`);
  if (query.trim() === '') {
    const count = Math.min(limit, index.len());
    for (let start = 0; start < count; start += PAGE) {
      const texts = index.textsAt(start, Math.min(PAGE, count - start));
      write(texts.map((text) => `${formatMatch({ text, score: 0, exact: false }, { json, score })}\n`).join(''));
    }
    return count > 0 ? 0 : 1;
  }
  const matches = await bestMatches(index, query, limit, tiebreak, syntax, scheme);
  for (let start = 0; start < matches.length; start += PAGE) {
    write(matches.slice(start, start + PAGE).map((match) => `${formatMatch(match, { json, score })}\n`).join(''));
  }
  return matches.length > 0 ? 0 : 1;
}

module.exports = { runFilter, formatMatch };
