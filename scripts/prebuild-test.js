#!/usr/bin/env node
// `npm run test:prebuilds`: builds the prebuilt binaries (`npm run prebuilds`, with the
// fault-injection twins the host tests load) and checks each one as far as this Linux
// x86-64 machine can:
//   every binary   its structure: architecture, the add-on's two entry points exported (on
//                  Linux nothing else), and nothing imported but Node-API and the platform's C library
//                  (glibc no newer than 2.17, musl's libc.so, macOS's libSystem, Windows'
//                  own DLLs): no C++ runtime to install beside it
//   x86-64         the SSE4.1, AVX2 and AVX-512 kernels are in the binary, and on the glibc host
//                  each of TROVEK_SIMD=sse2, sse41, avx2 and avx512 answers the smoke script
//                  (a name the processor does not run picks the widest one it does)
//   hosts          `test-hosts.js --prebuilt`: the add-on's tests with the x86-64 glibc
//                  binary on Node 18, 20, 22 and 24, the arm64 glibc one on Node 22 under
//                  qemu, the Windows one on Node 22 under Wine, and the musl ones on npm's
//                  musl Bun (with a libstdc++ stand-in, see test-hosts.js; arm64 under qemu)
//   the package    `npm pack` with the binaries, installed into an empty project with a PATH
//                  that holds node alone (no cmake, no compiler), then the README's example
//   musl           musl's own loader binds every symbol of the binary but Node-API's
// The macOS binaries get the structure check only: macOS cannot run here at all.
//   --no-build   test the binaries already in prebuilds/ and build-prebuild/
//   --no-hosts   skip the host tests (the structure and package checks only)
'use strict';
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const targets = require('./prebuild-targets');
const { zigPath } = require('./zig-toolchain');

const root = path.resolve(__dirname, '..');
const args = process.argv.slice(2);
const results = [];

function sh(cmd, cmdArgs, options = {}) {
  const r = spawnSync(cmd, cmdArgs, { cwd: root, encoding: 'utf8', maxBuffer: 256 << 20, ...options });
  if (r.error) throw new Error(`${cmd}: ${r.error.message}`);
  return r;
}

function must(cmd, cmdArgs, options) {
  const r = sh(cmd, cmdArgs, options);
  if (r.status !== 0) throw new Error(`${cmd} ${cmdArgs.join(' ')} failed (${r.status}):\n${r.stdout}\n${r.stderr}`);
  return r.stdout;
}

function check(name, fn) {
  const started = Date.now();
  try {
    fn();
    results.push({ name, ok: true });
    console.log(`ok - ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`not ok - ${name}\n  ${String(error.message).split('\n').join('\n  ')}`);
  }
}

const llvm = (tool) => [`llvm-${tool}-14`, `llvm-${tool}`].find((t) => spawnSync(t, ['--version']).status === 0);
const binary = (t) => path.join(root, 'prebuilds', t.dir, t.file);
const ENTRY_POINTS = ['napi_register_module_v1', 'node_api_module_get_api_version_v1'];
const nodeApi = (name) => /^(napi|node_api)_/.test(name);

// The C library symbols each target may take from its platform, from the libc stubs that
// ship with Zig (the libraries the binaries were linked against).
function zigLib() {
  return path.join(path.dirname(zigPath()), 'lib', 'libc');
}
const muslSymbols = () => new Set([...fs.readFileSync(path.join(zigLib(), 'musl', 'libc.S'), 'utf8')
  .matchAll(/^(?:\.globl|\.weak|WEAK\d*|GLOBL\d*) (\S+)$/gm)].map((m) => m[1]));
const darwinSymbols = () => new Set([...fs.readFileSync(path.join(zigLib(), 'darwin', 'libSystem.11.tbd'), 'utf8')
  .matchAll(/[A-Za-z_$][\w$.]*/g)].map((m) => m[0]));

function elf(t, file) {
  const machine = must(llvm('readobj'), ['--file-headers', file]).match(/Machine: (\S+)/)?.[1];
  const want = t.zig.startsWith('x86_64') ? 'EM_X86_64' : 'EM_AARCH64';
  if (machine !== want) throw new Error(`machine ${machine}, not ${want}`);
  const needed = [...must(llvm('readobj'), ['--needed-libs', file]).matchAll(/^\s+(\S+\.so\S*)$/gm)].map((m) => m[1]);
  const allowed = t.zig.endsWith('musl') ? /^libc\.so$/ : /^(libc|libm|libpthread|libdl|librt)\.so\.\d+$|^ld-linux/;
  const extra = needed.filter((lib) => !allowed.test(lib));
  if (extra.length) throw new Error(`needs ${extra.join(', ')} beyond the C library (needed: ${needed.join(', ')})`);
  // readelf prints each dynamic symbol with its version: memcpy@GLIBC_2.14 (2).
  const syms = must('readelf', ['--dyn-syms', '-W', file]).split('\n')
    .map((l) => l.trim().split(/\s+/)).filter((f) => f.length >= 8 && /^\d+:$/.test(f[0]))
    .map((f) => ({ bind: f[4], ndx: f[6], name: f[7].replace(/@.*/, ''), version: f[7].match(/@+(GLIBC_[\d.]+)/)?.[1] }));
  const exported = syms.filter((s) => s.ndx !== 'UND' && s.bind !== 'LOCAL' && s.name).map((s) => s.name).sort();
  if (exported.join() !== ENTRY_POINTS.join()) throw new Error(`exports ${exported.join(', ')}`);
  const undefinedSyms = syms.filter((s) => s.ndx === 'UND' && s.name && s.bind !== 'WEAK' && !nodeApi(s.name));
  const bad = t.zig.endsWith('musl')
    ? (() => {
      const libc = muslSymbols();
      return undefinedSyms.filter((s) => !libc.has(s.name)).map((s) => s.name);
    })()
    : undefinedSyms.filter((s) => !s.version || newer(s.version.slice(6), '2.17')).map((s) => `${s.name}@${s.version ?? '?'}`);
  if (bad.length) throw new Error(`imports beyond the C library${t.zig.endsWith('musl') ? '' : ' 2.17'}: ${bad.join(', ')}`);
}

function newer(version, than) {
  const [a, b] = [version, than].map((v) => v.split('.').map(Number));
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) > (b[i] ?? 0);
  }
  return false;
}

function macho(t, file) {
  const headers = must(llvm('readobj'), ['--file-headers', file]);
  const want = t.zig.startsWith('x86_64') ? 'X86-64' : 'Arm64';
  if (headers.match(/CpuType: (\S+)/)?.[1] !== want) throw new Error(`not ${want}:\n${headers}`);
  // The list starts with the library's own name when it has one (a dylib, not a bundle).
  const own = must(llvm('objdump'), ['--macho', '--dylib-id', file]).split('\n')[1]?.trim();
  const dylibs = must(llvm('objdump'), ['--macho', '--dylibs-used', file]).split('\n').slice(1)
    .map((l) => l.trim().split(' ')[0]).filter((l) => l && l !== own);
  if (dylibs.join() !== '/usr/lib/libSystem.B.dylib') throw new Error(`links ${dylibs.join(', ')}, not libSystem alone`);
  // Zig 0.11's Mach-O linker exports hidden symbols too (the matcher's, libc++'s): harmless
  // under the two-level namespace, where the add-on's own references are bound at link time.
  const exported = new Set(must(llvm('nm'), ['-g', '--defined-only', '-j', file]).split('\n').filter(Boolean));
  const absent = ENTRY_POINTS.filter((s) => !exported.has(`_${s}`));
  if (absent.length) throw new Error(`does not export ${absent.join(', ')}`);
  const system = darwinSymbols();
  const bad = must(llvm('nm'), ['-u', '-j', file]).split('\n').filter(Boolean)
    .filter((s) => !nodeApi(s.slice(1)) && !system.has(s));
  if (bad.length) throw new Error(`imports beyond Node-API and libSystem: ${bad.join(', ')}`);
  // arm64 macOS runs signed code only; an ad-hoc signature is enough for a loaded bundle.
  if (want === 'Arm64' && !must(llvm('objdump'), ['--macho', '--private-headers', file]).includes('LC_CODE_SIGNATURE')) {
    throw new Error('no code signature');
  }
}

const WINDOWS_DLLS = /^(kernel32|msvcrt|ntdll|advapi32|ws2_32|bcrypt|user32|api-ms-win-[\w-]+)\.dll$/i;

function pe(t, file) {
  const headers = must(llvm('readobj'), ['--file-headers', file]);
  if (!/Machine: IMAGE_FILE_MACHINE_AMD64/.test(headers) || !/IMAGE_FILE_DLL/.test(headers)) {
    throw new Error(`not an x86-64 DLL:\n${headers}`);
  }
  // Zig's libunwind marks its functions for export; a DLL's exports bind nothing else.
  const exported = [...must(llvm('readobj'), ['--coff-exports', file]).matchAll(/Name: (\S+)/g)].map((m) => m[1]);
  const absent = ENTRY_POINTS.filter((s) => !exported.includes(s));
  const unwinder = /^(_Unwind_|_?_?unw_|_GCC_specific_handler$)/;
  const others = exported.filter((s) => !ENTRY_POINTS.includes(s) && !unwinder.test(s));
  if (absent.length || others.length) throw new Error(`exports ${exported.join(', ')}`);
  const imports = must(llvm('readobj'), ['--coff-imports', file]);
  const bad = [];
  for (const block of imports.split(/Import \{/).slice(1)) {
    const dll = block.match(/Name: (\S+)/)?.[1];
    const symbols = [...block.matchAll(/Symbol: (\S+)/g)].map((m) => m[1]);
    if (/^node\.exe$/i.test(dll)) bad.push(...symbols.filter((s) => !nodeApi(s)).map((s) => `${dll}!${s}`));
    else if (!WINDOWS_DLLS.test(dll)) bad.push(dll);
  }
  if (!/Name: node\.exe/i.test(imports)) throw new Error('imports nothing from node.exe');
  if (bad.length) throw new Error(`imports beyond Node-API and Windows' own DLLs: ${bad.join(', ')}`);
}

// The wider kernels are in the binary, to be picked at run time.
function x86Kernels(file) {
  const code = must(llvm('objdump'), ['-d', '--no-show-raw-insn', file]);
  if (!/\bvpshufb\s+%ymm|\bvpmaxuw\s+%ymm|%ymm\d+/.test(code)) throw new Error('no AVX2 (ymm) code');
  if (!/\b(pblendvb|ptest|pminuw|pmaxuw|pextr[bdq]|pinsr[bdq]|pminsd|pmaxsd)\b/.test(code)) throw new Error('no SSE4.1 code');
  if (!/%zmm\d+/.test(code)) throw new Error('no AVX-512 (zmm) code');
}

function structure() {
  for (const t of targets) {
    check(`structure: ${t.name} (${path.relative(root, binary(t))})`, () => {
      const file = binary(t);
      if (!fs.existsSync(file)) throw new Error('missing');
      if (t.zig.includes('-linux-')) elf(t, file);
      else if (t.zig.includes('-macos')) macho(t, file);
      else pe(t, file);
      if (t.zig.startsWith('x86_64')) x86Kernels(file);
    });
  }
}

// musl's dynamic loader, run as ldd, loads the binary and binds each of its symbols: all but
// Node-API's must resolve against the real musl libc (Debian's musl and musl:arm64 packages;
// the arm64 loader under qemu).
function muslBinds() {
  for (const t of targets.filter((x) => x.zig.endsWith('-musl'))) {
    check(`${t.name}: musl's loader binds every symbol but Node-API's`, () => {
      const arm = t.zig.startsWith('aarch64');
      const loader = arm ? '/lib/ld-musl-aarch64.so.1' : '/lib/ld-musl-x86_64.so.1';
      if (!fs.existsSync(loader)) throw new Error(`${loader} is missing: apt-get install ${arm ? 'musl:arm64' : 'musl'}`);
      const r = arm ? sh('qemu-aarch64-static', [loader, '--list', binary(t)]) : sh(loader, ['--list', binary(t)]);
      const said = `${r.stdout}${r.stderr}`;
      const unresolved = [...said.matchAll(/Error relocating [^:]+: (\S+): symbol not found/g)].map((m) => m[1]);
      const other = said.split('\n').filter((l) => /Error/.test(l) && !/symbol not found/.test(l));
      const foreign = unresolved.filter((name) => !nodeApi(name));
      if (other.length || foreign.length || unresolved.length === 0) {
        throw new Error(`the loader said:\n${said}`);
      }
    });
  }
}

function kernels() {
  const file = binary(targets.find((t) => t.name === 'linux-x64-glibc'));
  for (const simd of ['sse2', 'sse41', 'avx2', 'avx512']) {
    check(`linux-x64-glibc answers the smoke script with TROVEK_SIMD=${simd}`, () => {
      must(process.execPath, [path.join(root, 'test', 'hosts', 'smoke.js')],
        { env: { ...process.env, TROVEK_ADDON_PATH: file, TROVEK_SIMD: simd } });
    });
  }
}

function hosts() {
  check('test-hosts --prebuilt: Node 18-24, Node 22 arm64 (qemu), Node 22 Windows (Wine), Bun on musl (x86-64, arm64)', () => {
    const r = spawnSync(process.execPath, [path.join(__dirname, 'test-hosts.js'), '--prebuilt',
      '--only=node18,node20,node22,node24,arm64,win64,bun-musl,bun-musl-arm64'], { cwd: root, stdio: 'inherit' });
    if (r.status !== 0) throw new Error(`test-hosts.js --prebuilt exited ${r.status ?? r.signal}`);
  });
}

// A project's `npm install <tarball>` offline, timed, then the README's example, with the
// environment of a user's shell and the given PATH.
function installFrom(tarball, dir, pathValue) {
  fs.mkdirSync(dir, { recursive: true });
  const integrity = `sha512-${crypto.createHash('sha512').update(fs.readFileSync(tarball)).digest('base64')}`;
  const headers = require('../package-lock.json').packages['node_modules/node-api-headers'];
  const pkg = require('../package.json');
  const spec = `file:${tarball}`;
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({
    name: 'app', version: '1.0.0', private: true, type: 'module', dependencies: { trovek: spec },
    allowScripts: { trovek: true, [spec]: true },
  }));
  // Pinned as in test/pack.test.js, so that npm needs no registry metadata.
  fs.writeFileSync(path.join(dir, 'package-lock.json'), JSON.stringify({
    name: 'app', version: '1.0.0', lockfileVersion: 3, requires: true, packages: {
      '': { name: 'app', version: '1.0.0', dependencies: { trovek: spec } },
      'node_modules/trovek': { version: pkg.version, resolved: spec, integrity, hasInstallScript: true, dependencies: pkg.dependencies, bin: pkg.bin },
      'node_modules/node-api-headers': { version: headers.version, integrity: headers.integrity, ...(headers.resolved ? { resolved: headers.resolved } : {}) },
    },
  }));
  const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !/^(npm_|TROVEK_)/i.test(k)));
  const npmCli = path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm', 'bin', 'npm-cli.js');
  const npm = fs.existsSync(npmCli) ? [process.execPath, [npmCli]] : ['npm', []];
  const started = process.hrtime.bigint();
  const r = sh(npm[0], [...npm[1], 'install', '--offline', '--no-audit', '--no-fund', '--foreground-scripts'],
    { cwd: dir, env: { ...env, PATH: pathValue } });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (r.status !== 0) throw new Error(`npm install failed:\n${r.stdout}\n${r.stderr}`);
  return { seconds, output: `${r.stdout}${r.stderr}`, env };
}

const README_EXAMPLE = () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const block = readme.split('## Example')[1].match(/```js\n([\s\S]*?)```/)[1];
  const expected = [...block.matchAll(/^\/\/ (\d+ .+?)(?:\s{2,}.*)?$/gm)].map((m) => m[1].trim());
  return { code: block, expected };
};

function pack() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-prebuilt-'));
  try {
    let tarball;
    check('npm pack ships the seven binaries', () => {
      const [report] = JSON.parse(must('npm', ['pack', '--json', '--ignore-scripts', '--pack-destination', dir]));
      tarball = path.join(dir, report.filename);
      const shipped = new Set(report.files.map((f) => f.path));
      const missing = targets.map((t) => `prebuilds/${t.dir}/${t.file}`).filter((f) => !shipped.has(f));
      if (missing.length) throw new Error(`not in the tarball: ${missing.join(', ')}`);
      console.log(`  tarball ${report.filename}: ${report.size} bytes packed, ${report.unpackedSize} unpacked, ${report.entryCount} files`);
    });
    if (!tarball) return;
    // PATH with node and the shell that npm runs scripts in: no cmake, no make, no compiler.
    const bare = path.join(dir, 'bare-bin');
    fs.mkdirSync(bare);
    fs.symlinkSync(process.execPath, path.join(bare, 'node'));
    fs.symlinkSync('/bin/sh', path.join(bare, 'sh'));
    check('npm install <tarball> with no compiler on PATH keeps the prebuilt binary; the README example runs', () => {
      for (const tool of ['cmake', 'c++', 'g++', 'cc', 'make']) {
        if (sh('sh', ['-c', `command -v ${tool}`], { env: { PATH: bare } }).status === 0) throw new Error(`${tool} is on the bare PATH`);
      }
      const app = path.join(dir, 'app-bare');
      const { seconds, output, env } = installFrom(tarball, app, bare);
      if (!/using the prebuilt binary prebuilds\/linux-x64\/node\.napi\.glibc\.node/.test(output)) throw new Error(`install output:\n${output}`);
      if (fs.existsSync(path.join(app, 'node_modules', 'trovek', 'build'))) throw new Error('a build folder appeared');
      const { code, expected } = README_EXAMPLE();
      fs.writeFileSync(path.join(app, 'example.mjs'), code);
      const printed = must(process.execPath, ['example.mjs'], { cwd: app, env: { ...env, PATH: bare } }).trim().split('\n');
      if (printed.join('\n') !== expected.join('\n')) throw new Error(`the example printed:\n${printed.join('\n')}\nnot:\n${expected.join('\n')}`);
      console.log(`  npm install without a compiler: ${seconds.toFixed(1)} s`);
    });
    check('npm install <tarball> with the compilers on PATH keeps the prebuilt binary too', () => {
      const { seconds, output } = installFrom(tarball, path.join(dir, 'app-full'), process.env.PATH);
      if (!/using the prebuilt binary/.test(output)) throw new Error(`install output:\n${output}`);
      console.log(`  npm install with the compilers on PATH: ${seconds.toFixed(1)} s`);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function main() {
  if (!args.includes('--no-build')) {
    check('npm run prebuilds (seven targets and five fault-injection twins)', () => {
      const r = spawnSync(process.execPath, [path.join(__dirname, 'prebuild.js'),
        '--fault=linux-x64-glibc,linux-x64-musl,linux-arm64-glibc,linux-arm64-musl,win32-x64'], { cwd: root, stdio: 'inherit' });
      if (r.status !== 0) throw new Error(`prebuild.js exited ${r.status ?? r.signal}`);
    });
  }
  structure();
  muslBinds();
  kernels();
  if (!args.includes('--no-hosts')) hosts();
  pack();
  const failed = results.filter((r) => !r.ok).length;
  console.log(`prebuilds: ${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main();
