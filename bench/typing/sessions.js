'use strict';
// Typing sessions: for each of a few dozen target paths picked from the list, what a
// person would type to reach it, in one of three ways (the initials of its segments, a
// prefix of its file name, a prefix of one of its folders), sent one character at a time.
// Seeded, so every run and every engine gets the same keystrokes.
const { mulberry32 } = require('./monorepo');

const KINDS = ['initials', 'file', 'folder'];

function abbreviation(kind, target, random) {
  const segments = target.split('/').filter(Boolean);
  const file = segments[segments.length - 1];
  if (kind === 'initials') return segments.map((s) => s[0]).join('').toLowerCase().slice(0, 8);
  if (kind === 'file') return file.slice(0, 3 + Math.floor(random() * 5));
  const folders = segments.slice(0, -1);
  const folder = folders[Math.floor(random() * folders.length)] ?? file;
  return folder.slice(0, 3 + Math.floor(random() * 6));
}

// [{ target, kind, typed, keystrokes: ['a', 'ap', ...] }]
function makeSessions(lines, { count = 36, seed = 2201 } = {}) {
  const random = mulberry32(seed);
  const sessions = [];
  while (sessions.length < count) {
    const target = lines[Math.floor(random() * lines.length)];
    const kind = KINDS[sessions.length % KINDS.length];
    const typed = abbreviation(kind, target, random).trim();
    if (typed.length < 2) continue;
    const keystrokes = Array.from({ length: typed.length }, (_, i) => typed.slice(0, i + 1));
    sessions.push({ target, kind, typed, keystrokes });
  }
  return sessions;
}

module.exports = { makeSessions };
