#!/usr/bin/env node
// `npm run test:sanitize`: builds the matcher, the add-on and the C++ tests with
// AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/, runs the C++
// tests with leak detection on, then the add-on's node tests against that add-on.
//
// Node itself is not built with ASan, so the sanitizer runtimes are preloaded into it;
// leak detection stays off there because node frees much of its heap only at exit.
// Test files can scale themselves down when TROVEK_SANITIZE=1 is set.
'use strict';
const { spawnSync, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const os = require('node:os');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build-sanitize');
const jobs = String(Math.max(1, os.availableParallelism?.() ?? os.cpus().length));

function run(cmd, args, env) {
  console.log(`test:sanitize: ${cmd} ${args.join(' ')}`);
  const result = spawnSync(cmd, args, { cwd: root, stdio: 'inherit', env: { ...process.env, ...env } });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    console.error(`test:sanitize: ${path.basename(cmd)} failed (exit ${result.status ?? result.signal})`);
    process.exit(result.status ?? 1);
  }
}

// The runtime that the compiler links against, so the preload matches the build.
function runtime(name) {
  const cxx = process.env.CXX || 'g++';
  const file = execFileSync(cxx, [`-print-file-name=${name}`], { encoding: 'utf8' }).trim();
  if (!path.isAbsolute(file) || !fs.existsSync(file)) {
    console.error(`test:sanitize: ${cxx} does not know where ${name} is (got "${file}")`);
    process.exit(1);
  }
  return fs.realpathSync(file);
}

const sanitizerOptions = {
  // Any report fails the run: UBSan stops at the first finding, ASan always does.
  UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
};

run(process.execPath, [path.join(__dirname, 'build.js'), '--sanitize', '--tests'],
  { TROVEK_BUILD_DIR: buildDir });

run('ctest', ['--test-dir', buildDir, '--output-on-failure', '-j', jobs], {
  ...sanitizerOptions,
  ASAN_OPTIONS: 'detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1',
});

const addon = path.join(buildDir, 'Release', 'trovek.node');
if (!fs.existsSync(addon)) {
  console.error(`test:sanitize: ${addon} was not built`);
  process.exit(1);
}
const nodeEnv = {
  ...sanitizerOptions,
  LD_PRELOAD: [runtime('libasan.so'), runtime('libubsan.so'), process.env.LD_PRELOAD]
    .filter(Boolean).join(' '),
  ASAN_OPTIONS: 'detect_leaks=0',
  TROVEK_ADDON_PATH: addon,
  TROVEK_SANITIZE: '1',
};
// A run that silently loaded another add-on, or no sanitizer, would prove nothing.
run(process.execPath, ['-e', `
  const maps = require('node:fs').readFileSync('/proc/self/maps', 'utf8');
  require(${JSON.stringify(root)});
  const loaded = require('node:fs').readFileSync('/proc/self/maps', 'utf8');
  if (!/libasan/.test(maps)) throw new Error('the ASan runtime is not loaded');
  if (!loaded.includes(${JSON.stringify(addon)})) throw new Error('the sanitizer build of the add-on is not the one loaded');
`], nodeEnv);

const testDir = path.join(root, 'test');
const files = fs.readdirSync(testDir)
  .filter((name) => /\.test\.(c|m)?js$/.test(name))
  .sort()
  .map((name) => path.join('test', name));
// node --test starts one child per file: the environment, preload included, goes with it.
run(process.execPath, ['--expose-gc', '--test', ...files], nodeEnv);
console.log('test:sanitize: clean');
