#!/usr/bin/env node
// `npm run prebuild`: cross-compiles the add-on for every platform in prebuild-targets.js
// into prebuilds/<platform>-<arch>/, from this one Linux x86-64 machine, with Zig's clang
// and libc++ (cmake/zig.cmake). `npm pack` ships them.
//   --only=name[,name]   build only these targets (names as in prebuild-targets.js)
//   --fault[=name,name]  also build the fault-injection twin of these targets (default: all
//                        chosen) into build-prebuild/<name>-fault/, for the tests; not shipped
// TROVEK_PREBUILD_DIR overrides the build folders' parent (default: build-prebuild).
//
// Zig is pinned and installed by zig-toolchain.js.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const targets = require('./prebuild-targets');
const { zigPath } = require('./zig-toolchain');

const root = path.resolve(__dirname, '..');
const buildRoot = path.resolve(root, process.env.TROVEK_PREBUILD_DIR || 'build-prebuild');
const listArg = (flag) => {
  const arg = process.argv.find((a) => a === flag || a.startsWith(`${flag}=`));
  return arg === undefined ? undefined : arg === flag ? true : arg.slice(flag.length + 1).split(',');
};
const only = listArg('--only');
const fault = listArg('--fault');
const jobs = String(Math.max(1, os.availableParallelism?.() ?? os.cpus().length));

function run(cmd, args, env) {
  const r = spawnSync(cmd, args, { cwd: root, encoding: 'utf8', env, maxBuffer: 256 << 20 });
  if (r.error || r.status !== 0) {
    throw new Error(`${cmd} ${args.join(' ')} failed:\n${r.error?.message ?? ''}${r.stdout}\n${r.stderr}`);
  }
}

function build(target, zig, { faulty = false } = {}) {
  const dir = path.join(buildRoot, faulty ? `${target.name}-fault` : target.name);
  const env = { ...process.env, ZIG: zig };
  run('cmake', ['-S', root, '-B', dir, '-DCMAKE_BUILD_TYPE=Release',
    `-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', 'zig.cmake')}`, `-DTROVEK_ZIG_TARGET=${target.zig}`,
    `-DTROVEK_NODE_API_DEF=${require('node-api-headers').def_paths.node_api_def}`,
    '-DTROVEK_BUILD_TESTS=OFF', '-DTROVEK_BUILD_BENCH=OFF',
    ...(faulty ? ['-DCMAKE_CXX_FLAGS=-DTROVEK_FAULT_INJECTION'] : [])], env);
  run('cmake', ['--build', dir, '--target', 'trovek_addon', '--parallel', jobs], env);
  if (faulty) return path.join(dir, 'Release', 'trovek.node');
  const out = path.join(root, 'prebuilds', target.dir, target.file);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.copyFileSync(path.join(dir, 'Release', 'trovek.node'), out);
  return out;
}

function main() {
  if (process.platform !== 'linux' || process.arch !== 'x64') {
    console.error('prebuild: the cross toolchain runs on Linux x86-64 only');
    process.exit(1);
  }
  const zig = zigPath();
  const known = new Set(targets.map((t) => t.name));
  const named = [...(only === true ? [] : only ?? []), ...(fault === true ? [] : fault ?? [])];
  const unknown = named.filter((n) => !known.has(n));
  if (unknown.length) {
    console.error(`prebuild: unknown target ${unknown.join(', ')}; known: ${[...known].join(', ')}`);
    process.exit(1);
  }
  const chosen = targets.filter((t) => !Array.isArray(only) || only.includes(t.name));
  for (const target of chosen) {
    const twin = fault === true || (Array.isArray(fault) && fault.includes(target.name));
    for (const faulty of twin ? [false, true] : [false]) {
      const started = Date.now();
      const out = build(target, zig, { faulty });
      console.log(`prebuild: ${target.name}${faulty ? ' fault-injection twin' : ''} (${target.zig}) -> ` +
        `${path.relative(root, out)}, ${fs.statSync(out).size} bytes, ${((Date.now() - started) / 1000).toFixed(1)} s`);
    }
  }
}

try {
  main();
} catch (error) {
  console.error(`prebuild: ${error.message}`);
  process.exit(1);
}
