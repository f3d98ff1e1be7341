'use strict';
// positions: true. The matched characters, scored by the alignment's own rules, give the
// score back; positions are UTF-16 indices that land on character boundaries; asking for
// them changes nothing else.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { TrovekIndex } = require('..');

const corpusDir = path.resolve(__dirname, '..', '..', 'shared', 'corpus');
const CORPORA = ['identifiers.txt', 'npm-packages.txt', 'paths.txt'];
const W = { match: 12, mismatch: 6, open: 5, extend: 1, first: 12, camel: 4, sameCase: 4, whole: 8, delimiter: 4 };

const isLower = (b) => b >= 0x61 && b <= 0x7a;
const isUpper = (b) => b >= 0x41 && b <= 0x5a;
const isWord = (b) => isLower(b) || isUpper(b) || (b >= 0x30 && b <= 0x39) || b >= 0x80;
const fold = (b) => (isUpper(b) ? b | 0x20 : b);

// How many hops of the left-gap scan, at least, start on a byte that matches `c` on the
// way from a match at byte `from` to byte `to` of one row. The scan works on 16-byte blocks
// (chunks of the haystack: a slice starts on one), hopping 1, 2, 4 and 8 bytes in this
// order within a block; a hop into a block starts from the final cell of the block before.
function surchargedHops(h, c, from, to) {
  const matches = (q) => fold(h[q] ?? 0) === fold(c);
  const final = new Map([[from, 0]]);
  for (let block = from - (from % 16); block <= to - (to % 16); block += 16) {
    let level = Array.from({ length: 16 }, (_, k) => (block + k === from ? 0 : Infinity));
    for (let s = 1; s < 16; s *= 2) {
      level = level.map((stay, k) => {
        const source = block + k - s;
        const before = k >= s ? level[k - s] : final.get(source) ?? Infinity;
        return Math.min(stay, before + (matches(source) ? 1 : 0));
      });
    }
    level.forEach((hops, k) => final.set(block + k, hops));
  }
  return final.get(to);
}

// The alignment's score of needle byte i matched at haystack byte at[i], for a slice that
// starts at byte `start`: rewards and bonuses of each match; for each run of skipped
// bytes, one gap extension per byte and the opening surcharge for each hop that starts on
// a byte matching the needle byte before the gap.
function alignmentScore(h, n, at, start) {
  let score = 0;
  for (let i = 0; i < n.length; i++) {
    const p = at[i];
    let gain = W.match + (h[p] === n[i] ? W.sameCase : 0);
    if (p === start) gain += W.first;
    else {
      if (isUpper(h[p]) && isLower(h[p - 1])) gain += W.camel;
      if (isWord(h[p]) && !isWord(h[p - 1])) gain += W.delimiter;
    }
    if (i > 0 && p > at[i - 1] + 1) {
      const travel = p - 1 - at[i - 1];
      score -= W.extend * travel + (W.open - W.extend) * surchargedHops(h, n[i - 1], at[i - 1], p - 1);
    }
    score += gain;
  }
  return score;
}

// The greedy pass's score of the same matches (slices over 512 bytes), slice from byte 0.
function greedyScore(h, n, at) {
  const delimiter = (b) => ' ,-./:_'.includes(String.fromCharCode(b));
  let score = 0;
  let nonDelimiterSeen = false;
  for (let i = 0, q = 0; i < n.length; i++) {
    for (; q < at[i]; q++) if (!delimiter(h[q])) nonDelimiterSeen = true;
    const p = at[i];
    score += W.match;
    if (i > 0 && p > at[i - 1] + 1) score = Math.max(0, score - (W.open + W.extend * (p - at[i - 1] - 2)));
    if (h[p] === n[i]) score += W.sameCase;
    if (p === 0) score += W.first;
    if (p > 0 && isUpper(h[p]) && isLower(h[p - 1])) score += W.camel;
    if (p > 1 && !delimiter(h[p]) && delimiter(h[p - 1]) && nonDelimiterSeen) score += W.delimiter;
  }
  return score;
}

// UTF-16 positions to the byte offsets of every byte of those characters.
function matchedBytes(text, positions) {
  const out = [];
  for (const unit of positions) {
    const before = Buffer.byteLength(text.slice(0, unit));
    const width = Buffer.byteLength(String.fromCodePoint(text.codePointAt(unit)));
    for (let k = 0; k < width; k++) out.push(before + k);
  }
  return out;
}

// Whether the match's positions give back its score; null when they do not hold every
// query byte (the alignment left one out or substituted it), which the rules above skip.
function rescores(match, query) {
  const h = Buffer.from(match.text);
  const n = Buffer.from(query.trim());
  const at = matchedBytes(match.text, match.positions);
  if (at.length !== n.length) return null;
  const engine = match.score - (match.exact ? W.whole : 0);
  if (h.length > 512) return greedyScore(h, n, at) === engine;
  // The slice the driver scored starts at byte 0 or at the chunk of the first match.
  const starts = at[0] % 16 === 0 && at[0] > 0 ? [0, at[0]] : [0];
  return starts.some((start) => alignmentScore(h, n, at, start) === engine);
}

// Queries drawn from the corpus: prefixes, every other byte, and word starts.
function queriesFrom(lines, count, seed) {
  let state = seed;
  const next = () => (state = (state * 1103515245 + 12345) % 2147483648);
  const queries = [];
  while (queries.length < count) {
    const text = lines[next() % lines.length];
    const length = 1 + (next() % 10);
    let query;
    switch (queries.length % 3) {
      case 0: query = text.slice(0, length); break;
      case 1: query = [...text].filter((_, i) => i % 2 === 0).join('').slice(0, length); break;
      default: query = [...text].filter((c, i) => i === 0 || !/[a-z0-9]/i.test(text[i - 1]) || /[A-Z]/.test(c))
        .join('').slice(0, length);
    }
    if (query.trim()) queries.push(query);
  }
  return queries;
}

for (const name of CORPORA) {
  const file = path.join(corpusDir, name);
  test(`positions re-score to the score on ${name}`, { skip: !fs.existsSync(file) && `no corpus at ${file}` }, async () => {
    const lines = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).slice(0, 100000);
    const index = new TrovekIndex();
    await index.addCandidatesAsync(lines.map((text) => ({ text })));
    let checked = 0;
    let results = 0;
    for (const query of queriesFrom(lines, 300, name.length)) {
      const plain = await index.queryAsync(query, 20);
      const withPositions = await index.queryAsync(query, 20, { positions: true });
      assert.deepEqual(withPositions.map(({ positions, ...rest }) => rest), plain, query);
      for (const match of withPositions) {
        results++;
        assert.deepEqual(Object.keys(match), ['text', 'source', 'score', 'exact', 'positions']);
        const sorted = match.positions.every((p, k) => k === 0 || p > match.positions[k - 1]);
        assert.ok(sorted && match.positions.every((p) => p < match.text.length), `${query} ${match.text}`);
        const verdict = rescores(match, query);
        if (verdict === null) continue;
        checked++;
        assert.ok(verdict, `${JSON.stringify(query)} in ${JSON.stringify(match.text)}: positions ` +
          `${match.positions} do not give score ${match.score}`);
      }
    }
    // Nearly every result matches all query bytes without a typo, and so is checked.
    assert.ok(checked > results * 0.95, `${checked} of ${results} checked`);
  });
}

test('positions are UTF-16 indices on character boundaries', async (t) => {
  const texts = ['é_bar', 'naïve_café', '😀fb', 'x😀y😀z', '日本語のテキスト', 'Ünïcödé_Fb', 'a\u0301b'];
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  const cases = [
    ['bar', 'é_bar', [2, 3, 4]],
    ['cafe', null, null],
    ['café', 'naïve_café', [6, 7, 8, 9]],
    ['fb', '😀fb', [2, 3]],
    ['😀z', 'x😀y😀z', [4, 6]],
    ['テキ', '日本語のテキスト', [4, 5]],
    ['fb', 'Ünïcödé_Fb', [8, 9]],
    ['\u0301', 'a\u0301b', [1]],
  ];
  for (const [query, text, expected] of cases) {
    await t.test(query, async () => {
      const answer = await index.queryAsync(query, 10, { positions: true });
      const match = answer.find((m) => m.text === text);
      if (text === null) return assert.equal(answer.filter((m) => m.text === 'naïve_café').length, 0);
      assert.ok(match, JSON.stringify(answer));
      assert.deepEqual(match.positions, expected);
      for (const p of match.positions) {
        const unit = match.text.charCodeAt(p);
        assert.ok(!(unit >= 0xdc00 && unit <= 0xdfff), `position ${p} is inside a surrogate pair`);
      }
      // The matched characters spell the query, letter case aside.
      const spelled = match.positions.map((p) => String.fromCodePoint(match.text.codePointAt(p))).join('');
      assert.equal(spelled.toLowerCase(), query.toLowerCase());
    });
  }
});

test('positions of long candidates come from the greedy pass, and re-score', async () => {
  const texts = ['a' + 'x'.repeat(600) + 'Bc', 'ab_' + 'y'.repeat(700) + '_cd'];
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  for (const [query, text, expected] of [['abc', texts[0], [0, 601, 602]], ['abcd', texts[1], [0, 1, 704, 705]]]) {
    const [match] = (await index.queryAsync(query, 10, { positions: true })).filter((m) => m.text === text);
    assert.deepEqual(match.positions, expected);
    assert.equal(rescores(match, query), true);
  }
});

test('positions with typos hold only the bytes the alignment matched', async () => {
  const index = new TrovekIndex();
  await index.addCandidatesAsync([{ text: 'axc' }, { text: 'acb' }]);
  const answer = await index.queryAsync('abc', 10, { typos: 1, positions: true });
  assert.deepEqual(answer.map((m) => [m.text, m.positions]), [['acb', [0, 1]], ['axc', [0, 2]]]);
});

// Each word scored on its own over the same candidates: its score and positions, by text.
async function wordAnswers(candidates, word) {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(candidates.map((text) => ({ text })));
  const answer = await index.queryAsync(word, candidates.length, { positions: true });
  return new Map(answer.map((m) => [m.text, m]));
}

for (const name of CORPORA) {
  const file = path.join(corpusDir, name);
  test(`positions of several words are the union of each word's, whose scores add up, on ${name}`,
    { skip: !fs.existsSync(file) && `no corpus at ${file}` }, async () => {
      const lines = [...new Set(fs.readFileSync(file, 'utf8').split('\n').filter(Boolean))].slice(0, 50000);
      const index = new TrovekIndex();
      await index.addCandidatesAsync(lines.map((text) => ({ text })));
      let checked = 0;
      const singles = queriesFrom(lines, 90, name.length + 7);
      for (let q = 0; q + 2 < singles.length; q += 3) {
        // Two or three words, each a query drawn from the corpus.
        const words = singles.slice(q, q + 2 + (q % 2)).map((w) => w.trim().replace(/\s+/g, ''));
        if (words.some((w) => w === '')) continue;
        const query = words.join(' ');
        const answer = await index.queryAsync(query, 20, { syntax: 'terms', positions: true });
        const plain = await index.queryAsync(query, 20, { syntax: 'terms' });
        assert.deepEqual(answer.map(({ positions, ...rest }) => rest), plain, query);
        if (answer.length === 0) continue;
        const candidates = answer.map((m) => m.text);
        const perWord = await Promise.all(words.map((w) => wordAnswers(candidates, w)));
        for (const match of answer) {
          const own = perWord.map((answers) => answers.get(match.text));
          assert.ok(own.every(Boolean), `${query}: every word matches ${match.text}`);
          assert.equal(match.score, Math.min(65535, own.reduce((sum, m) => sum + m.score, 0)), `${query} ${match.text}`);
          const union = [...new Set(own.flatMap((m) => m.positions))].sort((a, b) => a - b);
          assert.deepEqual(match.positions, union, `${query} in ${match.text}`);
          checked++;
        }
      }
      assert.ok(checked > 100, `${checked} matches checked`);
    });
}

test('positions of extended queries are UTF-16 indices of what each word matched', async (t) => {
  const texts = ['naïve_café/menu.txt', 'src/😀/Button.tsx', 'README.md', 'docs/README.md'];
  const index = new TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  const cases = [
    ['caf naï', 'naïve_café/menu.txt', [0, 1, 2, 6, 7, 8]],
    ["'menu txt$", 'naïve_café/menu.txt', [11, 12, 13, 14, 16, 17, 18]],
    ['^src butt', 'src/😀/Button.tsx', [0, 1, 2, 7, 8, 9, 10]],
    ['tsx$ !md', 'src/😀/Button.tsx', [14, 15, 16]],
    ['^docs | xyz me', 'docs/README.md', [0, 1, 2, 3, 9, 10]],
    ['!src !txt', 'README.md', []],
  ];
  for (const [query, text, expected] of cases) {
    await t.test(query, async () => {
      const answer = await index.queryAsync(query, 10, { syntax: 'extended', positions: true });
      const match = answer.find((m) => m.text === text);
      assert.ok(match, JSON.stringify(answer));
      assert.deepEqual(match.positions, expected);
    });
  }
});
