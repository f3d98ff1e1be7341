'use strict';
// Where the compiled add-on may lie inside the package, in the order index.js tries them.
// The install script asks the same question of the prebuilt binaries alone.
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');

// Which C library this process runs on, from the dynamic loader mapped into it. (A process
// report says too, but making one at start-up cost the picker the keys typed before it
// was ready.) Without /proc, glibc is the guess; the loader tries the other one after it.
function libc() {
  if (process.platform !== 'linux') return null;
  try {
    return /\/ld-musl-[^/\s]+\.so/.test(fs.readFileSync('/proc/self/maps', 'utf8')) ? 'musl' : 'glibc';
  } catch {
    return 'glibc';
  }
}

// Prebuilt binaries, laid out as node-gyp-build and prebuildify do:
// prebuilds/<platform>-<arch>/trovek.node or node.napi[.<libc>].node. On Linux this libc's
// binary comes first and the other one after it, since a host may report its libc wrongly
// (a binary for the wrong one fails to load and is skipped).
function prebuiltFiles() {
  const dir = path.join(root, 'prebuilds', `${process.platform}-${process.arch}`);
  const own = fs.existsSync(dir) ? libc() : null;
  const tags = own ? [own, own === 'glibc' ? 'musl' : 'glibc'] : [];
  return [
    path.join(dir, 'trovek.node'),
    ...tags.map((tag) => path.join(dir, `node.napi.${tag}.node`)),
    path.join(dir, 'node.napi.node'),
  ];
}

const localBuild = path.join(root, 'build', 'Release', 'trovek.node');

module.exports = { root, libc, prebuiltFiles, localBuild };
