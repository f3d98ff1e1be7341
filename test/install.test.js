'use strict';
// The install script's choice: a prebuilt binary that loads and answers is kept; a source
// build runs when none does or when asked for, and one that cannot start says what is
// missing. Each case runs the script in a package folder of its own, with a PATH that
// holds node and nothing else, so no compiler or cmake can be found.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const built = process.env.TROVEK_ADDON_PATH || path.join(root, 'build', 'Release', 'trovek.node');
const prebuilt = `prebuilds/${process.platform}-${process.arch}/trovek.node`;
const skip = (process.env.TROVEK_SANITIZE === '1' && 'the install script is checked by the plain test run')
  || (process.platform === 'win32' && 'the bare PATH below is built for POSIX shells');

describe('the install script', { skip }, () => {
  let dir;
  let bareBin;
  before(() => {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-install-'));
    bareBin = path.join(dir, 'bin');
    fs.mkdirSync(bareBin);
    fs.symlinkSync(process.execPath, path.join(bareBin, 'node'));
  });
  after(() => { if (dir) fs.rmSync(dir, { recursive: true, force: true }); });

  // A package folder with the loader and the helpers it hands the add-on, the install
  // script and the given binaries.
  function layout(name, files) {
    const folder = path.join(dir, name);
    for (const file of ['index.js', 'lib/addon-paths.js', 'scripts/install.js', 'scripts/build.js']) {
      fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
      fs.copyFileSync(path.join(root, file), path.join(folder, file));
    }
    fs.cpSync(path.join(root, 'lib', 'native'), path.join(folder, 'lib', 'native'), { recursive: true });
    for (const [file, kind] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(folder, file)), { recursive: true });
      if (kind === 'good') fs.copyFileSync(built, path.join(folder, file));
      else fs.writeFileSync(path.join(folder, file), 'not a shared library');
    }
    return folder;
  }

  function install(folder, { args = [], env = {} } = {}) {
    const clean = Object.fromEntries(Object.entries(process.env)
      .filter(([key]) => !/^npm_/i.test(key) && !['TROVEK_ADDON_PATH', 'CXX', 'CC'].includes(key)));
    const r = spawnSync(process.execPath, [path.join(folder, 'scripts', 'install.js'), ...args], {
      cwd: folder, encoding: 'utf8', env: { ...clean, PATH: bareBin, ...env },
    });
    return { status: r.status, output: `${r.stdout}${r.stderr}` };
  }

  it('keeps a prebuilt binary that loads and answers, and builds nothing', () => {
    const folder = layout('good', { [prebuilt]: 'good' });
    const { status, output } = install(folder);
    assert.equal(status, 0, output);
    assert.match(output, new RegExp(`using the prebuilt binary ${prebuilt.replace(/[/.]/g, '\\$&')}`));
    assert.ok(!fs.existsSync(path.join(folder, 'build')), 'a build folder appeared');
  });

  const sourceBuilds = [
    ['no prebuilt binary ships for the platform', {}, {}, new RegExp(`no prebuilt binary for ${process.platform}-${process.arch}`)],
    ['the prebuilt binary does not load', { [prebuilt]: 'broken' }, {}, /do not work here:\n {2}prebuilds\/.+trovek\.node: /],
    ['--build-from-source is given', { [prebuilt]: 'good' }, { args: ['--build-from-source'] }, /^(?!.*using the prebuilt)/s],
    ['npm_config_build_from_source is set', { [prebuilt]: 'good' }, { env: { npm_config_build_from_source: 'true' } }, /^(?!.*using the prebuilt)/s],
  ];
  for (const [when, files, options, said] of sourceBuilds) {
    it(`goes to a source build when ${when}, and names the missing tools`, () => {
      const { status, output } = install(layout(when.replace(/\W+/g, '-'), files), options);
      assert.equal(status, 1, output);
      assert.match(output, said);
      assert.match(output, /cannot build the add-on from source: missing CMake 3\.20 or later \(`cmake`\), a C\+\+20 compiler/);
      assert.match(output, /then run `npm rebuild trovek`/);
    });
  }

  it('reads npm_config_build_from_source=false as no request', () => {
    const { status, output } = install(layout('flag-off', { [prebuilt]: 'good' }), { env: { npm_config_build_from_source: 'false' } });
    assert.equal(status, 0, output);
    assert.match(output, /using the prebuilt binary/);
  });
});
