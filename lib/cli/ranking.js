'use strict';
// The best matches of a query in the order --tiebreak asks for, scored by the scheme
// --scheme names. The index orders equal scores by input order; shorter lines first
// needs the whole group of the last score kept, so the index is asked for more until
// its answer ends past that group (or holds every match).

const MAX_LIMIT = 4294967295;
const SCHEME_SAMPLE = 256;

function byScoreThenLength(a, b) {
  return b.score - a.score || a.text.length - b.text.length;
}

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

// The index's query options for the CLI's syntax and a scheme already named (not 'auto').
// The tuned schemes would order ties shorter first; --tiebreak decides here.
function queryOptions(syntax, named) {
  const schemeOptions = named === 'default' ? {} : { scheme: named, tiebreak: 'index' };
  const options = { ...(syntax === undefined ? {} : { syntax }), ...schemeOptions };
  return Object.keys(options).length === 0 ? undefined : options;
}

// `syntax`: how the index reads the query (its `syntax` option); undefined for one needle.
// `scheme`: the index's `scheme` option, or 'auto'.
async function bestMatches(index, query, limit, tiebreak = 'index', syntax = undefined, scheme = 'default') {
  const named = scheme === 'auto' ? autoScheme(index) : scheme;
  const options = queryOptions(syntax, named);
  const ask = (count) => index.queryAsync(query, count, options);
  if (tiebreak !== 'length') return ask(limit);
  let asked = limit;
  for (;;) {
    const matches = await ask(asked);
    const complete = matches.length < asked || asked === MAX_LIMIT;
    if (complete || matches[asked - 1].score < matches[limit - 1].score) {
      // A stable sort keeps input order among lines of equal score and length.
      return matches.sort(byScoreThenLength).slice(0, limit);
    }
    asked = Math.min(MAX_LIMIT, asked * 4);
  }
}

module.exports = { bestMatches, autoScheme, schemeFor, queryOptions };
