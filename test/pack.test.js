'use strict';
// The package as users get it: what `npm pack` ships, and a packed tarball
// installed offline into an empty folder, built there from source, then
// loaded through require, import and the `trovek` command.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const pkg = require('../package.json');
const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
// Under the sanitizer run every child gets the ASan runtime preloaded; the
// package is checked by the plain run.
const skip = process.env.TROVEK_SANITIZE === '1' && 'packaging is checked by the plain test run';

// The environment of a user's shell: nothing of the `npm test` that runs us
// (npm_config_local_prefix would point npm back at this project) and no
// override of this project's build folder or add-on path.
function userEnv() {
  const keep = new Set(['npm_config_cache', 'npm_config_userconfig', 'npm_config_globalconfig', 'npm_config_registry']);
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (key.toLowerCase().startsWith('npm_') && !keep.has(key.toLowerCase())) continue;
    if (key === 'TROVEK_BUILD_DIR' || key === 'TROVEK_ADDON_PATH') continue;
    env[key] = value;
  }
  return env;
}

function run(cmd, args, options) {
  const result = spawnSync(cmd, args, { encoding: 'utf8', env: userEnv(), maxBuffer: 64 << 20, ...options });
  if (result.error) throw result.error;
  assert.equal(result.status, 0, `${cmd} ${args.join(' ')} failed:\n${result.stdout}\n${result.stderr}`);
  return options && options.all ? result.stdout + result.stderr : result.stdout;
}

function packedFiles() {
  const [report] = JSON.parse(run(npm, ['pack', '--dry-run', '--json', '--ignore-scripts'], { cwd: root }));
  return report.files.map((file) => file.path);
}

describe('npm pack', { skip }, () => {
  it('ships the sources the install build needs and nothing else', () => {
    const files = packedFiles();
    const required = [
      'package.json', 'README.md', 'index.js', 'index.mjs', 'index.d.ts', 'bin/trovek.js',
      'scripts/build.js', 'scripts/install.js', 'lib/addon-paths.js', 'CMakeLists.txt', 'matcher/CMakeLists.txt', 'native/CMakeLists.txt',
      'matcher/include/trovek/matcher.hpp',
    ];
    for (const file of required) assert.ok(files.includes(file), `${file} is missing from the package`);
    assert.ok(files.some((file) => /^lib\/cli\/.+\.js$/.test(file)), 'the command\'s modules are missing');
    assert.ok(files.some((file) => /^matcher\/src\/.+\.cpp$/.test(file)), 'the matcher sources are missing');
    assert.ok(files.some((file) => /^native\/src\/.+\.cpp$/.test(file)), 'the add-on sources are missing');
    const allowed = /^(package\.json|README\.md|LICENSE|index\.(js|mjs|d\.ts)|CMakeLists\.txt|scripts\/(build|install)\.js|prebuilds\/[a-z0-9]+-[a-z0-9]+\/[\w.]+\.node|(matcher|native)\/CMakeLists\.txt|matcher\/(include|src)\/.+|native\/src\/.+|bin\/.+|lib\/.+)$/;
    const unwanted = files.filter((file) => !allowed.test(file));
    assert.deepEqual(unwanted, [], 'files outside the whitelist');
    const stray = files.filter((file) =>
      /(^|\/)(tests?|bench|benchmarks?|fuzz|corpus|fixtures)\//.test(file) || /\.test\.[cm]?js$/.test(file));
    assert.deepEqual(stray, [], 'tests, benchmarks or corpora in the package');
  });

  it('points every entry of package.json at a shipped file', () => {
    const files = new Set(packedFiles());
    const entries = [pkg.main, pkg.types, ...Object.values(pkg.bin), pkg.exports['.'].import, pkg.exports['.'].require,
      pkg.exports['.'].types];
    for (const entry of entries) assert.ok(files.has(path.posix.normalize(entry)), `${entry} is not shipped`);
    assert.equal(pkg.scripts.install, 'node scripts/install.js');
    assert.ok(files.has('scripts/install.js'));
  });
});

describe('the packed tarball, installed offline into an empty folder', { skip }, () => {
  let dir;
  let app;
  let installOutput;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-pack-'));
    app = path.join(dir, 'app');
    fs.mkdirSync(app);
    const [report] = JSON.parse(run(npm, ['pack', '--json', '--ignore-scripts', '--pack-destination', dir], { cwd: root }));
    const tarball = `file:../${report.filename}`;
    const integrity = `sha512-${crypto.createHash('sha512').update(fs.readFileSync(path.join(dir, report.filename))).digest('base64')}`;
    // A lockfile pins node-api-headers to the version this project's `npm ci`
    // put in the npm cache. Without one, npm would need that package's
    // registry metadata to resolve the range, and `npm ci` does not keep it.
    const ownLock = require('../package-lock.json');
    const headers = ownLock.packages['node_modules/node-api-headers'];
    assert.ok(headers && headers.integrity, 'package-lock.json pins node-api-headers');
    fs.writeFileSync(path.join(app, 'package.json'), JSON.stringify({
      name: 'app', version: '1.0.0', private: true, dependencies: { trovek: tarball },
      // npm releases that skip dependencies' install scripts unless approved run
      // ours; a tarball is approved by its path, a registry package by its name.
      allowScripts: { trovek: true, [`file:${path.join(dir, report.filename)}`]: true },
    }, null, 2));
    fs.writeFileSync(path.join(app, 'package-lock.json'), JSON.stringify({
      name: 'app',
      version: '1.0.0',
      lockfileVersion: 3,
      requires: true,
      packages: {
        '': { name: 'app', version: '1.0.0', dependencies: { trovek: tarball } },
        'node_modules/trovek': {
          version: pkg.version, resolved: tarball, integrity, hasInstallScript: true,
          license: pkg.license, dependencies: pkg.dependencies, bin: pkg.bin, engines: pkg.engines,
        },
        'node_modules/node-api-headers': {
          version: headers.version, ...(headers.resolved ? { resolved: headers.resolved } : {}),
          integrity: headers.integrity, license: headers.license,
        },
      },
    }, null, 2));
    // --offline: nothing may come from the network; the build runs here, from the packed sources,
    // even when the tarball ships prebuilt binaries (`npm run prebuilds` before the tests).
    installOutput = run(npm, ['install', '--offline', '--no-audit', '--no-fund'],
      { cwd: app, all: true, env: { ...userEnv(), npm_config_build_from_source: 'true' } });
  });
  after(() => {
    if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  it('built the add-on from the packed sources', () => {
    assert.doesNotMatch(installOutput, /install-scripts|skipped/i, 'npm did not run the install script');
    assert.doesNotMatch(installOutput, /using the prebuilt/, 'the install kept a prebuilt binary');
    assert.ok(fs.existsSync(path.join(app, 'node_modules', 'trovek', 'build', 'Release', 'trovek.node')));
    assert.ok(fs.existsSync(path.join(app, 'node_modules', 'trovek', 'index.d.ts')));
  });

  it('loads through require and import, the same TrovekIndex, and answers queries', () => {
    const script = `
      const assert = require('node:assert/strict');
      const cjs = require('trovek');
      import('trovek').then(async (esm) => {
        assert.equal(esm.TrovekIndex, cjs.TrovekIndex);
        assert.equal(esm.default.TrovekIndex, cjs.TrovekIndex);
        assert.deepEqual(Object.keys(cjs).sort(), ['AddCandidatesTask', 'QueryTask', 'TrovekIndex']);
        const index = new esm.TrovekIndex();
        const added = await index.addCandidatesAsync([{ text: 'fb' }, { text: 'fooBar', source: 'symbols' }, { text: 'foo_bar' }, { text: 'buffer' }]);
        const matches = await index.queryAsync('fb', 10);
        process.stdout.write(JSON.stringify({ added, matches }));
      });`;
    const { added, matches } = JSON.parse(run(process.execPath, ['-e', script], { cwd: app }));
    assert.equal(added, 4);
    assert.deepEqual(matches, [
      { text: 'fb', source: 'unknown', score: 52, exact: true },
      { text: 'foo_bar', source: 'unknown', score: 41, exact: false },
      { text: 'fooBar', source: 'symbols', score: 38, exact: false },
    ]);
  });

  it('installs the trovek command', () => {
    const command = path.join(app, 'node_modules', '.bin', process.platform === 'win32' ? 'trovek.cmd' : 'trovek');
    const stdout = run(command, ['--filter', 'fb', '--limit', '2', '--score', '--scheme', 'default'], { cwd: app, input: 'fooBar\nfoo_bar\nbuffer\n' });
    assert.equal(stdout, 'foo_bar\t41\nfooBar\t38\n');
  });
});

describe('the loader', { skip }, () => {
  const built = path.join(root, 'build', 'Release', 'trovek.node');
  const platformDir = `${process.platform}-${process.arch}`;
  let dir;
  before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-loader-')); });
  after(() => { if (dir) fs.rmSync(dir, { recursive: true, force: true }); });

  // A package folder holding index.js with the helpers it hands the add-on, and the
  // given binaries ('good' is a working add-on, 'broken' a file that is not one).
  function layout(name, files) {
    const folder = path.join(dir, name);
    fs.mkdirSync(folder);
    fs.copyFileSync(path.join(root, 'index.js'), path.join(folder, 'index.js'));
    fs.mkdirSync(path.join(folder, 'lib'));
    fs.copyFileSync(path.join(root, 'lib', 'addon-paths.js'), path.join(folder, 'lib', 'addon-paths.js'));
    fs.cpSync(path.join(root, 'lib', 'native'), path.join(folder, 'lib', 'native'), { recursive: true });
    for (const [file, kind] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
      if (kind === 'good') fs.copyFileSync(process.env.TROVEK_ADDON_PATH || built, path.join(folder, file));
      else fs.writeFileSync(path.join(folder, file), 'not a shared library');
    }
    return folder;
  }

  function load(folder, env = {}) {
    const script = `try { const t = require(${JSON.stringify(folder)}); console.log(JSON.stringify({ ok: typeof t.TrovekIndex })); }
      catch (e) { console.log(JSON.stringify({ code: e.code, message: e.message })); }`;
    return JSON.parse(run(process.execPath, ['-e', script], { env: { ...userEnv(), ...env } }));
  }

  const cases = [
    ['the local build', { 'build/Release/trovek.node': 'good' }, { ok: 'function' }],
    ['a prebuild named after the package', { [`prebuilds/${platformDir}/trovek.node`]: 'good' }, { ok: 'function' }],
    ['a prebuildify-style prebuild', { [`prebuilds/${platformDir}/node.napi.node`]: 'good' }, { ok: 'function' }],
    ['a prebuild after a broken local build', {
      'build/Release/trovek.node': 'broken', [`prebuilds/${platformDir}/trovek.node`]: 'good',
    }, { ok: 'function' }],
    // Linux prebuilds are tagged with their libc; the other libc's is tried after this one's.
    ...(process.platform === 'linux' ? (() => {
      const own = require('../lib/addon-paths').libc();
      const other = own === 'glibc' ? 'musl' : 'glibc';
      return [
        ['this libc\'s prebuild', { [`prebuilds/${platformDir}/node.napi.${own}.node`]: 'good' }, { ok: 'function' }],
        ['the other libc\'s prebuild after this one\'s fails', {
          [`prebuilds/${platformDir}/node.napi.${own}.node`]: 'broken', [`prebuilds/${platformDir}/node.napi.${other}.node`]: 'good',
        }, { ok: 'function' }],
      ];
    })() : []),
  ];
  for (const [what, files, expected] of cases) {
    it(`loads ${what}`, () => {
      assert.deepEqual(load(layout(what.replace(/\W+/g, '-'), files)), expected);
    });
  }

  it('says where it looked and how to build when there is no binary', () => {
    const folder = layout('none', {});
    const { code, message } = load(folder);
    assert.equal(code, 'TROVEK_ADDON_NOT_FOUND');
    assert.ok(message.includes(path.join(folder, 'build', 'Release', 'trovek.node')), message);
    assert.ok(message.includes(path.join(folder, 'prebuilds', platformDir, 'trovek.node')), message);
    assert.match(message, /npm rebuild trovek/);
  });

  it('names the binary that failed to load, and why', () => {
    const folder = layout('broken', { 'build/Release/trovek.node': 'broken' });
    const { code, message } = load(folder);
    assert.equal(code, 'TROVEK_ADDON_LOAD_FAILED');
    assert.ok(message.includes(`${path.join(folder, 'build', 'Release', 'trovek.node')}: `), message);
  });

  it('loads only TROVEK_ADDON_PATH when it is set', () => {
    const folder = layout('override', { 'build/Release/trovek.node': 'good' });
    const missing = path.join(dir, 'missing.node');
    const { code, message } = load(folder, { TROVEK_ADDON_PATH: missing });
    assert.equal(code, 'TROVEK_ADDON_NOT_FOUND');
    assert.ok(message.includes(missing));
  });
});
