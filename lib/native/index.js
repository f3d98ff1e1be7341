'use strict';
// The script helpers of the add-on, handed to it once per environment when index.js loads
// it: code that reads or makes many objects runs much faster as script, since the host
// caches property accesses for script code and not for Node-API calls. Without them (an
// add-on loaded directly) the add-on takes its Node-API paths, which give the same results.
// TROVEK_INTAKE=native and TROVEK_RESULTS=native keep the packer or the maker out, so
// tests and benchmarks can hold both paths side by side.
const packCandidates = require('./pack-candidates');
const makeMatches = require('./make-matches');
const describeObject = require('./describe-value');

function helpers(env = process.env) {
  return {
    packCandidates: env.TROVEK_INTAKE === 'native' ? undefined : packCandidates,
    makeMatches: env.TROVEK_RESULTS === 'native' ? undefined : makeMatches,
    describeObject,
  };
}

// Hands the helpers to a loaded add-on; returns it.
function install(addon, env = process.env) {
  if (typeof addon.installHelpers === 'function') addon.installHelpers(helpers(env));
  return addon;
}

module.exports = { install, packCandidates, makeMatches, describeObject };
