'use strict';
// `trovek --query Q`: load everything, ask once, print the matches. Like grep,
// the exit status says whether anything matched.

// One line per match: the text and its score, tab-separated, or the match
// object as JSON.
function formatMatch(match, json) {
  return json ? JSON.stringify(match) : `${match.text}\t${match.score}`;
}

// Resolves with the exit status: 0 when something matched, 1 when nothing did.
async function runQuery({ index, load, query, limit, json, write }) {
  await load();
  const matches = await index.queryAsync(query, limit);
  if (matches.length > 0) write(matches.map((match) => formatMatch(match, json) + '\n').join(''));
  return matches.length > 0 ? 0 : 1;
}

module.exports = { runQuery, formatMatch };
