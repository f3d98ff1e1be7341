'use strict';
// A file list shaped like a large monorepo, generated deterministically from the shared
// corpora: a few top-level folders hold many packages (`apps/<name>-<n>/`), each holding a
// window of ../shared/corpus/paths.txt (their last three segments), and under a
// `node_modules/<dep>/` level named from npm-packages.txt more of them (their last two).
// Most paths therefore share long prefixes, and short common needles (`a`, `ap`, `node`,
// `@t`) match most of the list.
const { readCorpus } = require('../lib/corpus');

const GROUPS = ['apps', 'apps', 'packages', 'packages', 'services', 'libs', 'tools'];
const NAMES = [
  'admin', 'api', 'auth', 'billing', 'checkout', 'cli', 'console', 'core', 'dashboard', 'design',
  'docs', 'editor', 'events', 'gateway', 'graph', 'inbox', 'infra', 'insights', 'login', 'mail',
  'maps', 'market', 'media', 'mobile', 'notify', 'orders', 'payments', 'portal', 'reports', 'search',
  'server', 'shop', 'storage', 'studio', 'sync', 'ui', 'upload', 'users', 'web', 'worker',
];

// Small, fast, seeded: the same list on every machine.
function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const pick = (random, items) => items[Math.floor(random() * items.length)];
const tail = (file, segments) => file.split('/').slice(-segments).join('/');
const between = (random, low, high) => low + Math.floor(random() * (high - low + 1));

// `count` distinct paths (distinct also in lower case, as an index keeps them).
function makeMonorepo({ count = 1_000_000, seed = 22 } = {}) {
  const paths = readCorpus('paths');
  const deps = readCorpus('npm-packages').filter((name) => name.length <= 40);
  const random = mulberry32(seed);
  const seen = new Set();
  const out = [];
  const push = (line) => {
    const key = line.toLowerCase();
    if (seen.has(key)) return;
    seen.add(key);
    out.push(line);
  };
  let serial = 0;
  while (out.length < count) {
    const pkg = `${pick(random, GROUPS)}/${pick(random, NAMES)}-${++serial}/`;
    let at = Math.floor(random() * paths.length);
    // The package's own files, then runs of files of a few dependencies.
    for (let own = between(random, 100, 600); own > 0 && out.length < count; own--) {
      push(pkg + tail(paths[at++ % paths.length], 3));
    }
    for (let dep = between(random, 2, 8); dep > 0 && out.length < count; dep--) {
      const folder = `${pkg}node_modules/${pick(random, deps)}/`;
      at = Math.floor(random() * paths.length);
      for (let files = between(random, 20, 200); files > 0 && out.length < count; files--) {
        push(folder + tail(paths[at++ % paths.length], 2));
      }
    }
  }
  return out;
}

module.exports = { makeMonorepo, mulberry32 };
