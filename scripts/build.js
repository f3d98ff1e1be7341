#!/usr/bin/env node
// Builds the add-on with CMake. `npm install` runs it; flags:
//   --debug   debug build (no optimisation, assertions on)
//   --tests   also build the C++ tests
//   --bench   also build the matcher benchmarks
//   --tools   also build the ranking weight search
//   --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer
// TROVEK_BUILD_DIR overrides the build folder (default: build).
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const os = require('node:os');

const root = path.resolve(__dirname, '..');
const args = new Set(process.argv.slice(2));
const buildDir = path.resolve(root, process.env.TROVEK_BUILD_DIR || 'build');

function run(cmd, cmdArgs) {
  const result = spawnSync(cmd, cmdArgs, { cwd: root, stdio: 'inherit' });
  if (result.error) {
    console.error(`trovek: could not run ${cmd}: ${result.error.message}` +
      (result.error.code === 'ENOENT' ? ` (install ${cmd} to build the add-on)` : ''));
    process.exit(1);
  }
  if (result.status !== 0) process.exit(result.status ?? 1);
}

const onOff = (flag) => (args.has(flag) ? 'ON' : 'OFF');
run('cmake', [
  '-S', root,
  '-B', buildDir,
  `-DCMAKE_BUILD_TYPE=${args.has('--debug') ? 'Debug' : 'Release'}`,
  `-DTROVEK_BUILD_TESTS=${onOff('--tests')}`,
  `-DTROVEK_BUILD_BENCH=${onOff('--bench')}`,
  `-DTROVEK_BUILD_TOOLS=${onOff('--tools')}`,
  `-DTROVEK_SANITIZE=${onOff('--sanitize')}`,
]);
run('cmake', ['--build', buildDir, '--parallel', String(Math.max(1, os.availableParallelism?.() ?? os.cpus().length))]);
