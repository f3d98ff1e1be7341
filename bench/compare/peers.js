'use strict';
// How each engine is driven: the fastest use its README documents, asked for the
// best `limit` matches of one query. Every engine gets the same array of strings.
//   load()                  -> module, or throws with the reason it is unavailable
//   build(module, lines, limit) -> index (may be async); timed as the index build
//   query(index, q, limit)  -> matches (may be async); timed per query
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const fuzzyNativeDir = path.join(root, 'bench', 'peers', 'node_modules', '@pulsar-edit', 'fuzzy-native');

const esmDefault = async (name) => {
  const mod = await import(name);
  return mod.default ?? mod;
};

function loadFuzzyNative() {
  try {
    return require(fuzzyNativeDir);
  } catch (error) {
    throw new Error(`not built (run \`npm run bench:setup\`): ${error.message.split('\n')[0]}`);
  }
}

const identities = (count) => Array.from({ length: count }, (_, i) => i);

// Keeps the `limit` highest scores in a small sorted array: a partial sort, since a
// full sort of every match would dominate the cost for short queries.
function topByScore(items, scores, count, limit) {
  const best = [];
  for (let i = 0; i < count; i++) {
    const score = scores[i];
    if (best.length === limit && score <= best[best.length - 1].score) continue;
    let at = best.length;
    while (at > 0 && best[at - 1].score < score) at--;
    best.splice(at, 0, { item: items[i], score });
    if (best.length > limit) best.pop();
  }
  return best;
}

const PEERS = {
  trovek: {
    label: 'trovek',
    load: () => require(root),
    async build({ TrovekIndex }, lines) {
      const index = new TrovekIndex();
      await index.addCandidatesAsync(lines.map((text) => ({ text })));
      return index;
    },
    query: (index, q, limit) => index.queryAsync(q, limit),
  },

  'fuzzy-native': {
    label: 'fuzzy-native',
    load: loadFuzzyNative,
    build: ({ Matcher }, lines) => new Matcher(identities(lines.length), lines),
    query: (matcher, q, limit) => matcher.match(q, { maxResults: limit }),
  },

  // The same add-on with the thread count it offers: trovek may use the host's pool
  // (4 threads by default), so the peer gets as many.
  'fuzzy-native-4t': {
    label: 'fuzzy-native (4 threads)',
    load: loadFuzzyNative,
    build: ({ Matcher }, lines) => new Matcher(identities(lines.length), lines),
    query: (matcher, q, limit) => matcher.match(q, { maxResults: limit, numThreads: 4 }),
  },

  ufuzzy: {
    label: 'uFuzzy',
    load: () => esmDefault('@leeoniya/ufuzzy'),
    // intraIns: Infinity lets letters fall between needle bytes, as an abbreviation
    // needs (the default allows none within a term and so matches substrings only).
    build: (UFuzzy, lines) => ({ uf: new UFuzzy({ intraIns: Infinity }), lines }),
    query({ uf, lines }, q, limit) {
      // The README's flow: filter, then info and sort only when 1000 matches or fewer.
      const idxs = uf.filter(lines, q);
      if (idxs === null || idxs.length === 0) return [];
      if (idxs.length > 1000) return idxs.slice(0, limit).map((i) => lines[i]);
      const info = uf.info(idxs, lines, q);
      const order = uf.sort(info, lines, q);
      return order.slice(0, limit).map((i) => lines[info.idx[i]]);
    },
  },

  fuzzysort: {
    label: 'fuzzysort',
    load: () => esmDefault('fuzzysort'),
    // snapshot() is the README's fastest form for targets that don't change; it is
    // completed lazily, so one query finishes it inside the build.
    build(fuzzysort, lines) {
      const targets = fuzzysort.snapshot(lines);
      fuzzysort.go('a', targets, { limit: 1 });
      return { fuzzysort, targets };
    },
    query: ({ fuzzysort, targets }, q, limit) => fuzzysort.go(q, targets, { limit }),
  },

  'fzy.js': {
    label: 'fzy.js',
    load: () => require('fzy.js'),
    build: (fzy, lines) => ({ fzy, lines, scores: new Float64Array(lines.length), matched: new Array(lines.length) }),
    // fzy.js only scores: filter with hasMatch, score every match, keep the best.
    query({ fzy, lines, scores, matched }, q, limit) {
      let count = 0;
      for (const line of lines) {
        if (!fzy.hasMatch(q, line)) continue;
        matched[count] = line;
        scores[count] = fzy.score(q, line);
        count++;
      }
      return topByScore(matched, scores, count, limit);
    },
  },

  fzf: {
    label: 'fzf (js)',
    load: async () => (await import('fzf')).Fzf,
    build: (Fzf, lines, limit) => new Fzf(lines, { limit }),
    query: (fzf, q) => fzf.find(q),
  },

  'fuse.js': {
    label: 'fuse.js',
    load: () => esmDefault('fuse.js'),
    build: (Fuse, lines) => new Fuse(lines, {}),
    query: (fuse, q, limit) => fuse.search(q, { limit }),
  },
};

const DEFAULT_PEERS = ['fuzzy-native', 'fuzzy-native-4t', 'ufuzzy', 'fuzzysort', 'fzy.js', 'fzf', 'fuse.js'];

module.exports = { PEERS, DEFAULT_PEERS, topByScore };
