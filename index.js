'use strict';
// Loads the compiled add-on. In order:
//   1. TROVEK_ADDON_PATH, when set, and nothing else (so a test of one build
//      never silently runs another);
//   2. build/Release/trovek.node, from a source build (`npm run build`, or an
//      install that found no prebuilt binary that works here);
//   3. a prebuilt binary for this platform, laid out as node-gyp-build and
//      prebuildify do: prebuilds/<platform>-<arch>/trovek.node or node.napi[.<libc>].node.
// A binary that is there but fails to load (another architecture or libc) is
// skipped for the next one; the error says which files were tried and why.
const fs = require('node:fs');
const path = require('node:path');
const { prebuiltFiles, localBuild } = require('./lib/addon-paths');

function candidates() {
  if (process.env.TROVEK_ADDON_PATH) return [path.resolve(process.env.TROVEK_ADDON_PATH)];
  return [localBuild, ...prebuiltFiles()];
}

function load() {
  const tried = candidates();
  const failures = [];
  for (const file of tried) {
    if (!fs.existsSync(file)) continue;
    try {
      return require(file);
    } catch (error) {
      failures.push({ file, error });
    }
  }
  if (failures.length > 0) {
    const error = new Error(
      'trovek: the native add-on could not be loaded:\n  ' +
      failures.map(({ file, error: e }) => `${file}: ${e.message}`).join('\n  ') +
      '\nRebuild it for this machine with `npm rebuild trovek` (it needs cmake and a C++20 compiler).',
      { cause: failures[0].error });
    error.code = 'TROVEK_ADDON_LOAD_FAILED';
    throw error;
  }
  const error = new Error(
    `trovek: the native add-on is not built for ${process.platform}-${process.arch}. Looked for:\n  ` +
    tried.join('\n  ') +
    '\nIts install script picks the prebuilt binary or builds one; if npm skipped that script, allow it (`npm install-scripts approve trovek`),' +
    ' then run `npm rebuild trovek` in your project (or `npm run build` in the package folder).' +
    ' The build needs cmake and a C++20 compiler.');
  error.code = 'TROVEK_ADDON_NOT_FOUND';
  throw error;
}

const addon = require('./lib/native').install(load());
module.exports = {
  TrovekIndex: addon.TrovekIndex,
  QueryTask: addon.QueryTask,
  AddCandidatesTask: addon.AddCandidatesTask,
};
