'use strict';
// Makes the objects of a query's answer in one call, where the add-on's Node-API path
// makes each with several host calls. The add-on passes the matches' texts end to end in a
// few strings (`texts`, one per chunk; a long text is a chunk of its own), `chunkEnds`
// (the match that ends each chunk), and per match three numbers: its text's length in
// UTF-16 units, its score, and its source's index in `sources` with the exact flag in the
// top bit. For a query that asked for positions, `positions` holds each match's UTF-16
// positions end to end, after count + 1 offsets (match i's are positions[offsets[i] ..
// offsets[i + 1]), offsets counted from the array's start); without, it is undefined.
//
// The array and its objects are made by definition, never by assignment, so that no
// setter a script put on Array.prototype or Object.prototype sees or swallows a result.
// Its only outside lookups are taken once, when this module loads.
const ArrayConstructor = Array;
const arrayFrom = Array.from;
const apply = Reflect.apply;
const slice = String.prototype.slice;

const EXACT = 0x80000000;

// positions[from, to) as a plain array, made as the answer's array is.
function positionsArray(positions, from, to) {
  return apply(arrayFrom, ArrayConstructor, [{ __proto__: null, length: to - from }, (_, k) => positions[from + k]]);
}

function makeMatches(count, texts, chunkEnds, numbers, sources, positions) {
  let chunk = 0;
  let joined = texts[0];
  let end = chunkEnds[0];
  let from = 0;
  const makeOne = (_, i) => {
    if (i === end) {
      chunk += 1;
      joined = texts[chunk];
      end = chunkEnds[chunk];
      from = 0;
    }
    const to = from + numbers[3 * i];
    const tag = numbers[3 * i + 2];
    const text = from === 0 && to === joined.length ? joined : apply(slice, joined, [from, to]);
    const match = positions === undefined ? {
      text,
      source: sources[tag & ~EXACT],
      score: numbers[3 * i + 1],
      exact: tag >= EXACT,
    } : {
      text,
      source: sources[tag & ~EXACT],
      score: numbers[3 * i + 1],
      exact: tag >= EXACT,
      positions: positionsArray(positions, positions[i], positions[i + 1]),
    };
    from = to;
    return match;
  };
  // An array-like without a prototype, so no iterator a script installed is asked for.
  return apply(arrayFrom, ArrayConstructor, [{ __proto__: null, length: count }, makeOne]);
}

module.exports = makeMatches;
