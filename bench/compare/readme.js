'use strict';
// Rewrites the generated block of README.md between its two marker comments; the rest
// of the file is left byte for byte as it is.
const fs = require('node:fs');

const START = '<!-- bench:start -->';
const END = '<!-- bench:end -->';

function replaceBlock(text, body, markers = { start: START, end: END }) {
  const start = text.indexOf(markers.start);
  const end = text.indexOf(markers.end);
  if (start < 0 || end < start) return null;
  return `${text.slice(0, start + markers.start.length)}\n${body.trim()}\n${text.slice(end)}`;
}

// Returns false (and leaves the file alone) when the markers are missing. `markers`
// names another block than the peer table's.
function updateReadme(file, body, markers) {
  const text = fs.readFileSync(file, 'utf8');
  const next = replaceBlock(text, body, markers);
  if (next === null) return false;
  if (next !== text) fs.writeFileSync(file, next);
  return true;
}

module.exports = { updateReadme, replaceBlock, START, END };
