'use strict';
// Rewrites the generated block of README.md between its two marker comments; the rest
// of the file is left byte for byte as it is.
const fs = require('node:fs');

const START = '<!-- bench:start -->';
const END = '<!-- bench:end -->';

function replaceBlock(text, body) {
  const start = text.indexOf(START);
  const end = text.indexOf(END);
  if (start < 0 || end < start) return null;
  return `${text.slice(0, start + START.length)}\n${body.trim()}\n${text.slice(end)}`;
}

// Returns false (and leaves the file alone) when the markers are missing.
function updateReadme(file, body) {
  const text = fs.readFileSync(file, 'utf8');
  const next = replaceBlock(text, body);
  if (next === null) return false;
  if (next !== text) fs.writeFileSync(file, next);
  return true;
}

module.exports = { updateReadme, replaceBlock, START, END };
