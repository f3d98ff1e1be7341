'use strict';
// Finds and reads the shared corpora of real completion candidates (one per line).
// They live beside the project as ../shared/corpus; TROVEK_CORPUS_DIR overrides.
const fs = require('node:fs');
const path = require('node:path');

const CORPUS_NAMES = ['identifiers', 'npm-packages', 'paths'];

function corpusDir() {
  if (process.env.TROVEK_CORPUS_DIR) return path.resolve(process.env.TROVEK_CORPUS_DIR);
  return path.resolve(__dirname, '..', '..', '..', 'shared', 'corpus');
}

function corpusFile(name) {
  return path.join(corpusDir(), `${name}.txt`);
}

function corpusExists(name) {
  return fs.existsSync(corpusFile(name));
}

// Lines without the trailing newline; empty lines dropped (no peer accepts them as candidates).
function readCorpus(name) {
  const text = fs.readFileSync(corpusFile(name), 'utf8');
  return text.split('\n').map((line) => line.replace(/\r$/, '')).filter((line) => line.length > 0);
}

module.exports = { CORPUS_NAMES, corpusDir, corpusFile, corpusExists, readCorpus };
