'use strict';
// The best matches of a query, scored by the scheme --scheme names, equal scores in the
// order --tiebreak asks for: both decided by the index.

const SCHEME_SAMPLE = 256;
// --scheme auto, the default: 'path' when most lines hold a '/' (judged on up to
// SCHEME_SAMPLE lines spread over the `count` lines; holdsSlash(at) tells line at's),
// else 'smart'.
function schemeFor(count, holdsSlash) {
  const step = Math.max(1, Math.floor(count / SCHEME_SAMPLE));
  let seen = 0;
  let withSlash = 0;
  for (let at = 0; at < count && seen < SCHEME_SAMPLE; at += step, seen++) {
    if (holdsSlash(at)) withSlash++;
  }
  return withSlash * 2 > seen ? 'path' : 'smart';
}

// The same over the lines loaded so far, judged again only once more lines are loaded.
const chosen = new WeakMap();
function autoScheme(index) {
  const count = index.len();
  const known = chosen.get(index);
  if (known && known.count === count) return known.scheme;
  const scheme = schemeFor(count, (at) => index.textsAt(at, 1)[0].includes('/'));
  chosen.set(index, { count, scheme });
  return scheme;
}

// The index's query options for the CLI's syntax, a scheme already named (not 'auto')
// and a tiebreak ('index', the default, or 'length'); `positions` asks for the matched
// characters of each match, `signal` abandons the query when it aborts.
function queryOptions(syntax, named, tiebreak = 'index', positions = false, signal = undefined) {
  const options = {
    ...(syntax === undefined ? {} : { syntax }),
    ...(named === 'default' ? {} : { scheme: named }),
    // The tuned schemes order ties shorter first unless told; the default one by index.
    ...(tiebreak === 'length' || named !== 'default' ? { tiebreak } : {}),
    ...(positions ? { positions: true } : {}),
    ...(signal === undefined ? {} : { signal }),
  };
  return Object.keys(options).length === 0 ? undefined : options;
}

// `syntax`: how the index reads the query (its `syntax` option); undefined for one needle.
// `scheme`: the index's `scheme` option, or 'auto'.
function bestMatches(index, query, limit, { tiebreak = 'index', syntax, scheme = 'default', positions = false, signal } = {}) {
  const named = scheme === 'auto' ? autoScheme(index) : scheme;
  return index.queryAsync(query, limit, queryOptions(plainSyntax(query, syntax), named, tiebreak, positions, signal));
}

// A query of one plain word reads the same with the extended syntax and without: asked
// as one needle, the index can start from the previous keystroke's search.
function plainSyntax(query, syntax) {
  if (syntax !== 'extended') return syntax;
  const word = query.trim();
  return /\s/.test(word) || /^['^!]/.test(word) || word.endsWith('$') || word === '|' ? syntax : undefined;
}

module.exports = { bestMatches, autoScheme, schemeFor, queryOptions };
