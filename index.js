'use strict';
// Loads the compiled add-on: a prebuilt binary for this platform if one ships,
// otherwise the one `npm install` built.
const fs = require('node:fs');
const path = require('node:path');

function candidates() {
  const list = [];
  if (process.env.TROVEK_ADDON_PATH) list.push(path.resolve(process.env.TROVEK_ADDON_PATH));
  list.push(path.join(__dirname, 'prebuilds', `${process.platform}-${process.arch}`, 'trovek.node'));
  list.push(path.join(__dirname, 'build', 'Release', 'trovek.node'));
  return list;
}

function load() {
  const tried = candidates();
  for (const file of tried) {
    if (fs.existsSync(file)) return require(file);
  }
  throw new Error(
    'trovek: the native add-on is not built. Looked for:\n  ' + tried.join('\n  ') +
    '\nRun `npm install` (or `npm run build`) in the package folder; it needs cmake and a C++20 compiler.');
}

const addon = load();
module.exports = {
  TrovekIndex: addon.TrovekIndex,
  QueryTask: addon.QueryTask,
  AddCandidatesTask: addon.AddCandidatesTask,
};
