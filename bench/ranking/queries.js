'use strict';
// Queries for the ranking benchmark: what a person types to reach one candidate, made
// from a corpus with a fixed seed so that every run and every engine sees the same set.
// Each query keeps the candidate it was made from; an engine ranks well when it puts
// that candidate first.
//   prefix     3 to 6 letters from the start of the name          "getel"  -> getElementById
//   initials   the first letter of each word of the name          "gebi"   -> getElementById
//   folder     two letters of a folder, then a prefix of the name "srgram" -> src/a/grammar.js
//   typo       a prefix or initials with one slip (swap, drop, extra or wrong letter)
// The name is the last path segment for the paths corpus, the whole text elsewhere.
// All queries are lower case. Queries alternate between the tune half and the report
// half, so both halves hold the same mix.
const { makeRandom, wordsOf } = require('../lib/queries');

const RANKING_SEED = 0x5eed28;
const DEFAULT_COUNT = 800;
const LETTERS = 'abcdefghijklmnopqrstuvwxyz';

const randomInt = (random, lo, hi) => lo + Math.floor(random() * (hi - lo + 1));
const pick = (random, items) => items[Math.floor(random() * items.length)];

function lastSegment(text) {
  const cut = text.replace(/\/+$/, '').lastIndexOf('/');
  return cut < 0 ? text : text.slice(cut + 1);
}

function folders(text) {
  return text.split('/').slice(0, -1).filter((segment) => /^[A-Za-z]{2}/.test(segment));
}

// Letters and digits only: what a person types of a name skips its punctuation.
const letters = (text) => text.replace(/[^A-Za-z0-9]/g, '');

function prefixQuery(random, name) {
  const typed = letters(name);
  if (typed.length < 3) return null;
  return typed.slice(0, randomInt(random, 3, Math.min(6, typed.length))).toLowerCase();
}

function initialsQuery(random, name) {
  const words = wordsOf(name);
  if (words.length < 2) return null;
  return words.slice(0, 6).map((word) => word[0]).join('').toLowerCase();
}

function folderQuery(random, text) {
  const choices = folders(text);
  if (choices.length === 0) return null;
  // Most people pick the nearest folder; some the top one.
  const folder = random() < 0.7 ? choices[choices.length - 1] : choices[0];
  const name = prefixQuery(random, lastSegment(text));
  if (name === null) return null;
  return (folder.slice(0, 2) + name.slice(0, randomInt(random, 3, 4))).toLowerCase();
}

function withTypo(random, query) {
  const at = Math.floor(random() * query.length);
  const letter = pick(random, LETTERS);
  const slips = [
    () => (at + 1 < query.length ? query.slice(0, at) + query[at + 1] + query[at] + query.slice(at + 2) : null),
    () => (query.length > 3 ? query.slice(0, at) + query.slice(at + 1) : null),
    () => query.slice(0, at) + letter + query.slice(at),
    () => (letter !== query[at] ? query.slice(0, at) + letter + query.slice(at + 1) : null),
  ];
  return pick(random, slips)();
}

function typoQuery(random, name) {
  const base = random() < 0.6 ? prefixQuery(random, name) : initialsQuery(random, name);
  if (base === null || base.length < 3) return null;
  return withTypo(random, base);
}

// One in ten queries carries a typo; the rest cycle through the kinds of the corpus.
function kindsFor(isPaths) {
  return isPaths ? ['prefix', 'initials', 'folder', 'prefix', 'initials'] : ['prefix', 'initials', 'prefix', 'initials'];
}

function kindAt(i, isPaths) {
  if (i % 10 === 9) return 'typo';
  const kinds = kindsFor(isPaths);
  return kinds[(i - Math.floor(i / 10)) % kinds.length];
}

function makeQuery(random, kind, text, isPaths) {
  const name = isPaths ? lastSegment(text) : text;
  if (kind === 'prefix') return prefixQuery(random, name);
  if (kind === 'initials') return initialsQuery(random, name);
  if (kind === 'folder') return folderQuery(random, text);
  return typoQuery(random, name);
}

const usable = (text) => /^[\x21-\x7e]+$/.test(text);

// Returns { tune, report }: arrays of { text, kind, from } (`from` is the candidate the
// query was made from), `count` queries in all.
function makeRankingQueries(candidates, { paths = false, count = DEFAULT_COUNT, seed = RANKING_SEED } = {}) {
  const random = makeRandom(seed);
  const seen = new Set();
  const queries = [];
  for (let tries = 0; queries.length < count && tries < count * 1000; tries++) {
    const from = candidates[Math.floor(random() * candidates.length)];
    if (!usable(from)) continue;
    const kind = kindAt(queries.length, paths);
    const text = makeQuery(random, kind, from, paths);
    if (text === null || text.length < 2 || !usable(text) || seen.has(text)) continue;
    seen.add(text);
    queries.push({ text, kind, from });
  }
  return { tune: queries.filter((_, i) => i % 2 === 0), report: queries.filter((_, i) => i % 2 === 1) };
}

module.exports = { makeRankingQueries, lastSegment, RANKING_SEED, DEFAULT_COUNT };
