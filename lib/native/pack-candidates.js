'use strict';
// Walks a candidate array and packs it for the add-on: every text end to end in one string
// plus a Uint32Array of their UTF-16 lengths, the same for sources. It is script because
// the host caches property lookups for script code and not for Node-API calls: four or
// five host calls per candidate become a few per chunk.
//
// It reads each element once (`array[i]`), then its `text` once, then its `source` once,
// exactly as the add-on's per-element path does, so getters and proxy traps run as often
// and in the same order. Anything else it leaves to the add-on: an element that is no
// object (the host's property read converts it first), a text or source that is no string
// (the error describes the value). It touches no global, no prototype method and no array
// property but the elements: `+=` on strings, stores into the typed arrays the caller
// made, and a result literal whose slots are all present. The add-on checks every number
// it gives back.

// Length markers in the source lengths (texts use ASIDE only); a real length is lower.
const ABSENT = 0xFFFFFFFF;
const SAME = 0xFFFFFFFE; // the previous packed source again
const ASIDE = 0xFFFFFFFD; // too long to pack: passed alone

// Why the packer returned before the end of its range (the fourth slot of its answer).
const NOT_AN_OBJECT = 1; // the element after the packed ones is no object: the fifth slot is it
const TEXT_NOT_STRING = 2; // that element's text is no string: the fifth slot is the text
const SOURCE_NOT_STRING = 3; // its source is present and no string: the fifth slot is it

// A pack ends past this many units, so it stays in the host's young heap (flattening a
// large one costs fresh pages); a longer string goes alone, as packs must stay far below
// the longest string the host can make.
const PACK_FULL = 1 << 15;
const ALONE_FROM = 1 << 24;

// Packs elements [from, to) of `array`; answers
// [packed, texts, sources, stop, value, textAside, sourceAside].
function packCandidates(array, from, to, textLengths, sourceLengths) {
  let texts = '';
  let sources = '';
  let previous;
  let textAside;
  let sourceAside;
  let k = 0;
  for (let i = from; i < to; ++i) {
    if (texts.length > PACK_FULL || sources.length > PACK_FULL) break;
    const element = array[i];
    if ((typeof element !== 'object' || element === null) && typeof element !== 'function') {
      return [k, texts, sources, NOT_AN_OBJECT, element, undefined, undefined];
    }
    const text = element.text;
    if (typeof text !== 'string') return [k, texts, sources, TEXT_NOT_STRING, text, undefined, undefined];
    if (text.length >= ALONE_FROM) {
      textAside = text;
      textLengths[k] = ASIDE;
    } else {
      texts += text;
      textLengths[k] = text.length;
    }
    const source = element.source;
    if (source === undefined) {
      sourceLengths[k] = ABSENT;
    } else if (typeof source !== 'string') {
      return [k, texts, sources, SOURCE_NOT_STRING, source, undefined, undefined];
    } else if (source === previous) {
      sourceLengths[k] = SAME;
    } else if (source.length >= ALONE_FROM) {
      sourceAside = source;
      sourceLengths[k] = ASIDE;
    } else {
      sources += source;
      sourceLengths[k] = source.length;
      previous = source;
    }
    ++k;
    // One string aside per pack at most.
    if (textAside !== undefined || sourceAside !== undefined) break;
  }
  return [k, texts, sources, 0, undefined, textAside, sourceAside];
}

module.exports = packCandidates;
