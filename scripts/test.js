#!/usr/bin/env node
// `npm test`: builds the add-on with the C++ tests, runs them through CTest,
// then runs the add-on's tests with node's test runner.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');

const root = path.resolve(__dirname, '..');
const buildDir = path.resolve(root, process.env.TROVEK_BUILD_DIR || 'build');
const jobs = String(Math.max(1, os.availableParallelism?.() ?? os.cpus().length));

function run(cmd, args, env) {
  const result = spawnSync(cmd, args, { cwd: root, stdio: 'inherit', env: { ...process.env, ...env } });
  if (result.error) throw result.error;
  if (result.status !== 0) process.exit(result.status ?? 1);
}

run(process.execPath, [path.join(__dirname, 'build.js'), '--tests']);
run('ctest', ['--test-dir', buildDir, '--output-on-failure', '-j', jobs]);
// Node 18 to 24 differ in how `--test` expands folders, so the files are listed here.
const testDir = path.join(root, 'test');
const files = fs.readdirSync(testDir)
  .filter((name) => /\.test\.(c|m)?js$/.test(name))
  .sort()
  .map((name) => path.join('test', name));
run(process.execPath, ['--expose-gc', '--test', ...files]);
