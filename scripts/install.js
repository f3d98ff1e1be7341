#!/usr/bin/env node
// The package's install script. It keeps the prebuilt binary for this platform when that
// binary loads here and answers a query, and builds from source (scripts/build.js) only when
// no prebuilt binary works or the user asks for a source build:
//   npm install trovek --build-from-source     (npm hands it over as npm_config_build_from_source)
//   node scripts/install.js --build-from-source
// A source build that cannot start names the missing tools and how to get them.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { root, libc, prebuiltFiles } = require('../lib/addon-paths');

const truthy = (value) => value !== undefined && value !== '' && !/^(false|0|no)$/i.test(value);
const fromSource = process.argv.includes('--build-from-source') || truthy(process.env.npm_config_build_from_source);
const where = `${process.platform}-${process.arch}${libc() ? ` (${libc()})` : ''}`;

// Loads one binary in a fresh process, as index.js would, and checks a small query.
const SMOKE = `
const { TrovekIndex } = require(${JSON.stringify(root)});
const index = new TrovekIndex();
index.addCandidatesAsync([{ text: 'fooBar' }, { text: 'buffer' }])
  .then(() => index.queryAsync('fb', 5))
  .then((m) => { if (m.length !== 1 || m[0].text !== 'fooBar') throw new Error('wrong answer ' + JSON.stringify(m)); });`;

function smoke(file) {
  const r = spawnSync(process.execPath, ['-e', SMOKE], {
    encoding: 'utf8', timeout: 60_000, env: { ...process.env, TROVEK_ADDON_PATH: file },
  });
  if (r.status === 0) return null;
  const said = `${r.stderr || ''}`.trim().split('\n').filter((l) => /Error|error:/.test(l))[0];
  return said || r.error?.message || `exit ${r.status ?? r.signal}`;
}

function usePrebuilt() {
  const problems = [];
  for (const file of prebuiltFiles()) {
    if (!fs.existsSync(file)) continue;
    const problem = smoke(file);
    if (!problem) {
      console.log(`trovek: using the prebuilt binary ${path.relative(root, file)}`);
      return true;
    }
    problems.push(`${path.relative(root, file)}: ${problem}`);
  }
  console.log(problems.length
    ? `trovek: the prebuilt binaries for ${where} do not work here:\n  ${problems.join('\n  ')}\ntrovek: building from source`
    : `trovek: no prebuilt binary for ${where}; building from source`);
  return false;
}

function found(cmd) {
  const r = spawnSync(cmd, ['--version'], { encoding: 'utf8' });
  return !r.error && r.status === 0;
}

// What a source build needs before it starts, with how to get each missing piece.
function missingTools() {
  const missing = [];
  if (!found('cmake')) missing.push('CMake 3.20 or later (`cmake`)');
  const compilers = process.env.CXX ? [process.env.CXX] : ['c++', 'g++', 'clang++'];
  if (!compilers.some(found)) missing.push(`a C++20 compiler (${process.env.CXX ? `CXX=${process.env.CXX} does not run` : 'g++ 12 or clang 16 as c++, g++ or clang++'})`);
  if (process.platform !== 'win32' && !found('make') && !found('ninja')) missing.push('make (or ninja)');
  return missing;
}

const HOW = {
  linux: 'Debian/Ubuntu: `apt-get install cmake g++ make`; Fedora: `dnf install cmake gcc-c++ make`; Alpine: `apk add cmake g++ make`',
  darwin: 'macOS: `xcode-select --install` for clang and make, and CMake from cmake.org or `brew install cmake`',
  win32: 'Windows: MSYS2 (`pacman -S mingw-w64-ucrt-x86_64-gcc mingw-w64-ucrt-x86_64-cmake make`) or clang with CMake',
};

function main() {
  if (!fromSource && usePrebuilt()) return;
  const missing = missingTools();
  if (missing.length) {
    console.error(`trovek: cannot build the add-on from source: missing ${missing.join(', ')}.\n` +
      `trovek: ${HOW[process.platform] ?? 'install them with your system\'s package manager'}; then run \`npm rebuild trovek\`.` +
      (fromSource ? '' : `\ntrovek: no prebuilt binary works on ${where}, so this machine needs them.`));
    process.exit(1);
  }
  const r = spawnSync(process.execPath, [path.join(__dirname, 'build.js')], { cwd: root, stdio: 'inherit' });
  process.exit(r.status ?? 1);
}

main();
