'use strict';
// `trovek --filter QUERY`: load everything, ask once, print the matching lines best
// first. Like grep, the exit status says whether anything matched. An empty query
// matches every line, in input order, as in fzf.

const fs = require('node:fs');
const { bestMatches, schemeFor, queryOptions } = require('./ranking');

const MAX_LIMIT = 4294967295;
const PAGE = 10000; // lines read back at a time for an empty query

function formatMatch(match, { json, score }) {
  if (json) return JSON.stringify(match);
  return score ? `${match.text}\t${match.score}` : match.text;
}

// Resolves with the exit status: 0 when something matched, 1 when nothing did.
async function runFilter({
  index, load, query, limit = MAX_LIMIT, json, score, printQuery, tiebreak, syntax, scheme, write,
}) {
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
  const matches = await bestMatches(index, query, limit, { tiebreak, syntax, scheme });
  for (let start = 0; start < matches.length; start += PAGE) {
    write(matches.slice(start, start + PAGE).map((match) => `${formatMatch(match, { json, score })}\n`).join(''));
  }
  return matches.length > 0 ? 0 : 1;
}

// Bytes of a file's start from which --scheme auto guesses before the whole file is read.
const GUESS_BYTES = 64 << 10;

// Whether the inputs can be asked as a file, without an index: one regular file, a
// query, and a size the add-on numbers.
function fileFilterApplies(inputs, query) {
  return inputs.length === 1 && inputs[0].regular === true && query.trim() !== '' && inputs[0].size < 0xff000000;
}

// --scheme auto decided on the lines at the file's start: the whole file's decision
// comes back with the answer, and a differing one asks again.
function guessScheme(fd) {
  const buffer = Buffer.allocUnsafe(GUESS_BYTES);
  const read = fs.readSync(fd, buffer, 0, GUESS_BYTES, 0);
  const lines = buffer.subarray(0, read).toString('latin1').split('\n');
  if (read === GUESS_BYTES && lines.length > 1) lines.pop(); // cut in the middle
  return schemeFor(lines.length, (at) => lines[at].includes('/'));
}

// The same as runFilter over one regular file (fileFilterApplies), read and searched
// in blocks by the add-on's workers with nothing kept but the best matches.
async function runFileFilter({
  TrovekIndex, input, query, limit = MAX_LIMIT, json, score, printQuery, tiebreak, syntax, scheme, write,
}) {
  const ask = (named, holding) => TrovekIndex.matchFileAsync(input.fd, query, limit,
    queryOptions(syntax, named, tiebreak), holding ? { source: input.source, holding: '/' } : { source: input.source });
  let answer;
  if (scheme === 'auto') {
    const guessed = guessScheme(input.fd);
    answer = await ask(guessed, true);
    const named = schemeFor(answer.lines, (at) => answer.holding[at] === 1);
    if (named !== guessed) answer = await ask(named, false);
  } else {
    answer = await ask(scheme, false);
  }
  if (printQuery) write(`${query}\n`);
  const { matches } = answer;
  for (let start = 0; start < matches.length; start += PAGE) {
    write(matches.slice(start, start + PAGE).map((match) => `${formatMatch(match, { json, score })}\n`).join(''));
  }
  return matches.length > 0 ? 0 : 1;
}

module.exports = { runFilter, runFileFilter, fileFilterApplies, formatMatch };
