'use strict';
// Which characters of a match to highlight. The add-on returns scores, not
// positions, so the picker finds them again itself: the query's bytes, in
// order, in the candidate's bytes, ASCII letters in either case, placed the
// way the add-on's scoring likes them (word starts, camelCase humps, runs of
// consecutive bytes, the same case) by a small alignment over matches only.
// Every match the index returns holds the query's bytes in order; should one
// not, it gets no highlight rather than a misleading one.

// The add-on's weights, reused so both agree on what a good placement is.
const MATCH = 12;
const FIRST_BYTE = 12;
const AFTER_DELIMITER = 4;
const CAMEL_CASE = 4;
const SAME_CASE = 4;
const GAP_OPEN = 5;
const GAP_EXTEND = 1;

// Beyond this many cells the alignment is not worth its memory: take the
// leftmost placement instead.
const MAX_CELLS = 1 << 18;

const NONE = -1e9;

const isLower = (b) => b >= 0x61 && b <= 0x7a;
const isUpper = (b) => b >= 0x41 && b <= 0x5a;
const isDigit = (b) => b >= 0x30 && b <= 0x39;
const isWord = (b) => isLower(b) || isUpper(b) || isDigit(b) || b >= 0x80;
const fold = (b) => (isUpper(b) ? b + 0x20 : b);

function positionBonus(hay, p) {
  if (p === 0) return FIRST_BYTE;
  const prev = hay[p - 1];
  const cur = hay[p];
  let bonus = 0;
  if (isUpper(cur) && isLower(prev)) bonus += CAMEL_CASE;
  if (isWord(cur) && !isWord(prev)) bonus += AFTER_DELIMITER;
  return bonus;
}

// Leftmost placement of the needle's bytes in the haystack, or null.
function leftmost(needle, hay) {
  const positions = [];
  let p = 0;
  for (const byte of needle) {
    const want = fold(byte);
    while (p < hay.length && fold(hay[p]) !== want) p++;
    if (p === hay.length) return null;
    positions.push(p++);
  }
  return positions;
}

// Best-scoring placement of every needle byte, or null when there is none.
// best[i][p]: needle[0..i] placed with byte i on haystack position p.
// gap[i][p]:  needle[0..i] placed ending before p, positions after it skipped.
function bestPlacement(needle, hay) {
  const n = needle.length;
  const m = hay.length;
  const best = new Int32Array(n * m).fill(NONE);
  const gap = new Int32Array(n * m).fill(NONE);
  for (let i = 0; i < n; i++) {
    const want = fold(needle[i]);
    for (let p = i; p < m; p++) {
      const cell = i * m + p;
      if (fold(hay[p]) === want) {
        const gain = MATCH + positionBonus(hay, p) + (hay[p] === needle[i] ? SAME_CASE : 0);
        const before = i === 0 ? 0 : Math.max(best[cell - m - 1], gap[cell - m - 1]);
        if (before > NONE) best[cell] = before + gain;
      }
      if (p > 0) {
        const open = best[cell - 1] > NONE ? best[cell - 1] - GAP_OPEN : NONE;
        const extend = gap[cell - 1] > NONE ? gap[cell - 1] - GAP_EXTEND : NONE;
        gap[cell] = Math.max(open, extend);
      }
    }
  }
  // The last byte's best position; the earliest wins a tie.
  let end = -1;
  for (let p = n - 1; p < m; p++) {
    if (best[(n - 1) * m + p] > NONE && (end < 0 || best[(n - 1) * m + p] > best[(n - 1) * m + end])) end = p;
  }
  if (end < 0) return null;
  const positions = new Array(n);
  let p = end;
  for (let i = n - 1; i >= 0; i--) {
    positions[i] = p;
    if (i === 0) break;
    // Came from the previous byte right before p (a run) or from a gap.
    let q = p - 1;
    const row = (i - 1) * m;
    if (best[row + q] < gap[row + q]) {
      // Walk the gap back to where it was opened.
      while (gap[row + q] !== best[row + q - 1] - GAP_OPEN) q--;
      q--;
    }
    p = q;
  }
  return positions;
}

// Byte positions in `text` (UTF-8) that match `query`, in order, or [].
function matchBytePositions(query, text) {
  const needle = Buffer.from(query.trim(), 'utf8');
  const hay = Buffer.from(text, 'utf8');
  if (needle.length === 0 || needle.length > hay.length) return [];
  const positions = needle.length * hay.length <= MAX_CELLS ? bestPlacement(needle, hay) : leftmost(needle, hay);
  return positions || [];
}

// The same, as indexes into the array of `text`'s code points (Array.from),
// which is how the screen lays a text out. A character is highlighted when
// any of its bytes matched.
function matchCharIndexes(query, text) {
  const bytes = matchBytePositions(query, text);
  if (bytes.length === 0) return [];
  const chars = [];
  let byteOffset = 0;
  let charIndex = 0;
  let next = 0;
  for (const ch of text) {
    const end = byteOffset + Buffer.byteLength(ch, 'utf8');
    if (next < bytes.length && bytes[next] < end) {
      chars.push(charIndex);
      while (next < bytes.length && bytes[next] < end) next++;
    }
    byteOffset = end;
    charIndex++;
  }
  return chars;
}

module.exports = { matchBytePositions, matchCharIndexes };
