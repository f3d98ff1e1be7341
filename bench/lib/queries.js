'use strict';
// Realistic completion-box queries, made from a corpus with a fixed seed so every run
// (and every engine) sees the same set: what a user types to reach a candidate.
//   prefix       the first 1..7 bytes           "getEl"   -> getElementById
//   initials     first letter of words/humps    "gebi"    -> getElementById
//   subsequence  ordered bytes, often from the start   "gtlmn"
//   typo         one of the above with one slip (swap, drop, extra or wrong letter)
// Every sixth query is a typo; all are lower case, 1 to 7 bytes, without white space.

const DEFAULT_SEED = 0x7e0be4;
const MAX_QUERY_BYTES = 7;

// mulberry32: small, fast and identical on every platform.
function makeRandom(seed) {
  let state = seed >>> 0;
  return function next() {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const randomInt = (random, lo, hi) => lo + Math.floor(random() * (hi - lo + 1));

// Words of a candidate: runs split at delimiters and at camel humps ("HTTPServer2" ->
// HTTP, Server, 2).
function wordsOf(text) {
  return text.match(/[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+/g) ?? [];
}

const isAlnum = (ch) => /[A-Za-z0-9]/.test(ch);

function prefixQuery(random, text) {
  return text.slice(0, randomInt(random, 1, Math.min(MAX_QUERY_BYTES, text.length))).toLowerCase();
}

function initialsQuery(random, text) {
  const words = wordsOf(text);
  if (words.length < 2) return null;
  return words.slice(0, MAX_QUERY_BYTES).map((word) => word[0]).join('').toLowerCase();
}

function subsequenceQuery(random, text) {
  const positions = [...text].map((ch, i) => (isAlnum(ch) ? i : -1)).filter((i) => i >= 0);
  if (positions.length < 2) return null;
  const length = randomInt(random, 2, Math.min(MAX_QUERY_BYTES, positions.length));
  // Half the time the user starts with the first byte, as most do.
  const chosen = new Set(random() < 0.5 ? [positions[0]] : []);
  while (chosen.size < length) chosen.add(positions[Math.floor(random() * positions.length)]);
  return [...chosen].sort((a, b) => a - b).map((i) => text[i]).join('').toLowerCase();
}

const LETTERS = 'abcdefghijklmnopqrstuvwxyz';

function withTypo(random, query) {
  const at = Math.floor(random() * query.length);
  const letter = LETTERS[Math.floor(random() * LETTERS.length)];
  const slips = [
    () => (at + 1 < query.length ? query.slice(0, at) + query[at + 1] + query[at] + query.slice(at + 2) : null),
    () => query.slice(0, at) + query.slice(at + 1),
    () => (query.length < MAX_QUERY_BYTES ? query.slice(0, at) + letter + query.slice(at) : null),
    () => (letter !== query[at] ? query.slice(0, at) + letter + query.slice(at + 1) : null),
  ];
  return slips[Math.floor(random() * slips.length)]();
}

function typoQuery(random, text) {
  const base = random() < 0.5 ? prefixQuery(random, text) : subsequenceQuery(random, text);
  if (base === null || base.length < 3) return null;
  return withTypo(random, base);
}

const MAKERS = { prefix: prefixQuery, initials: initialsQuery, subsequence: subsequenceQuery, typo: typoQuery };
const PLAIN_KINDS = ['prefix', 'initials', 'subsequence'];

function kindAt(i) {
  if (i % 6 === 5) return 'typo';
  return PLAIN_KINDS[(i - Math.floor(i / 6)) % PLAIN_KINDS.length];
}

const usable = (text) => /^[\x21-\x7e]+$/.test(text);

// Returns [{ text, kind, from }] (`from` is the candidate the query was made from).
function makeQueries(candidates, { count = 60, seed = DEFAULT_SEED } = {}) {
  const random = makeRandom(seed);
  const seen = new Set();
  const queries = [];
  const maxTries = count * 1000;
  for (let tries = 0; queries.length < count && tries < maxTries; tries++) {
    const from = candidates[Math.floor(random() * candidates.length)];
    if (!usable(from)) continue;
    const kind = kindAt(queries.length);
    const text = MAKERS[kind](random, from);
    if (text === null || text.length === 0 || text.length > MAX_QUERY_BYTES || !usable(text)) continue;
    if (seen.has(text)) continue;
    seen.add(text);
    queries.push({ text, kind, from });
  }
  return queries;
}

module.exports = { makeQueries, makeRandom, wordsOf, DEFAULT_SEED, MAX_QUERY_BYTES };
