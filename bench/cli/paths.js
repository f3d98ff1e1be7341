'use strict';
// A deterministic list of file paths shaped like a big monorepo's checkout: deep trees
// that share long prefixes, a few dozen top-level projects, source, test and vendored
// folders, and file names built from common words. Same seed, same bytes.

const WORDS = [
  'core', 'util', 'utils', 'common', 'shared', 'internal', 'api', 'client', 'server', 'service', 'services',
  'model', 'models', 'view', 'views', 'controller', 'handler', 'handlers', 'config', 'settings', 'data',
  'parser', 'lexer', 'token', 'render', 'layout', 'widget', 'button', 'dialog', 'editor', 'buffer',
  'stream', 'socket', 'http', 'json', 'yaml', 'schema', 'cache', 'store', 'state', 'event', 'events',
  'router', 'route', 'auth', 'user', 'users', 'account', 'session', 'token', 'crypto', 'hash', 'index',
  'search', 'query', 'match', 'filter', 'sort', 'list', 'tree', 'graph', 'node', 'edge', 'path', 'file',
  'image', 'video', 'audio', 'font', 'theme', 'color', 'style', 'plugin', 'loader', 'worker', 'queue',
  'task', 'job', 'scheduler', 'timer', 'clock', 'date', 'time', 'locale', 'i18n', 'format', 'logger',
  'metrics', 'trace', 'debug', 'error', 'errors', 'result', 'option', 'types', 'helpers', 'legacy',
];
const TOP = ['packages', 'apps', 'libs', 'services', 'tools', 'third_party', 'vendor', 'infra'];
const MIDDLE = ['src', 'lib', 'test', 'tests', '__tests__', 'spec', 'main', 'java', 'com', 'example', 'internal', 'pkg', 'node_modules', 'dist', 'build', 'include', 'docs', 'fixtures'];
const EXTENSIONS = ['.ts', '.tsx', '.js', '.jsx', '.go', '.rs', '.py', '.java', '.c', '.h', '.cc', '.hpp', '.md', '.json', '.yaml', '.css', '.html', '.test.ts', '.spec.js', '_test.go'];

// A small, fast, seedable generator (mulberry32).
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function name(next) {
  const pick = (list) => list[Math.floor(next() * list.length)];
  const parts = 1 + Math.floor(next() * 3);
  const words = [];
  for (let i = 0; i < parts; i++) words.push(pick(WORDS));
  const style = next();
  if (style < 0.4) return words.join('_');
  if (style < 0.7) return words.join('-');
  return words[0] + words.slice(1).map((w) => w[0].toUpperCase() + w.slice(1)).join('');
}

// Writes `count` lines to `write(chunk)`, in chunks of about 1 MB; returns the byte count.
function generatePaths(count, write, seed = 24) {
  const next = random(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  let bytes = 0;
  let chunk = [];
  let chunkBytes = 0;
  let produced = 0;
  while (produced < count) {
    // A folder deep in a tree; its files share the whole prefix, as a checkout's do.
    const depth = 4 + Math.floor(next() * 8);
    const folder = [pick(TOP), name(next)];
    for (let d = 0; d < depth; d++) folder.push(next() < 0.45 ? pick(MIDDLE) : name(next));
    const prefix = folder.join('/');
    const files = 1 + Math.floor(next() * 40);
    for (let f = 0; f < files && produced < count; f++, produced++) {
      const line = `${prefix}/${name(next)}${pick(EXTENSIONS)}\n`;
      chunk.push(line);
      chunkBytes += line.length;
      if (chunkBytes >= 1 << 20) {
        write(chunk.join(''));
        bytes += chunkBytes;
        chunk = [];
        chunkBytes = 0;
      }
    }
  }
  if (chunk.length > 0) write(chunk.join(''));
  return bytes + chunkBytes;
}

module.exports = { generatePaths };

if (require.main === module) {
  const count = Number(process.argv[2] || 1000000);
  generatePaths(count, (text) => process.stdout.write(text));
}
