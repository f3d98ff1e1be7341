'use strict';
// Prints how this host's String.prototype.toLowerCase (its ICU) lower-cases text, as the
// independent reference for native/tests/unicode_test.cpp. One fact per line, code points
// in hexadecimal:
//   unicode <version>             the host's Unicode version
//   assigned <first> <last>       a range of code points assigned in that version
//   lower <cp> <cp>...            a code point whose lower case differs from itself
//   context <cp> cased|ignorable  how the code point takes part in the final-sigma rule
//   word <cp>... | <cp>...        a word with capital sigma and its lower case

const h = (cp) => cp.toString(16).toUpperCase();
const hex = (text) => Array.from(text, (c) => h(c.codePointAt(0))).join(' ');
const lines = [`unicode ${process.versions.unicode}`];

const unassigned = /\p{Cn}/u;
let rangeStart = -1;
const closeRange = (cp) => {
  if (rangeStart >= 0) lines.push(`assigned ${h(rangeStart)} ${h(cp - 1)}`);
  rangeStart = -1;
};
for (let cp = 0; cp <= 0x10ffff; cp++) {
  if (cp >= 0xd800 && cp <= 0xdfff) {
    closeRange(cp);
    continue;
  }
  const c = String.fromCodePoint(cp);
  if (unassigned.test(c)) closeRange(cp);
  else if (rangeStart < 0) rangeStart = cp;

  const lower = c.toLowerCase();
  if (lower !== c) lines.push(`lower ${h(cp)} ${hex(lower)}`);

  // Capital sigma after a cased letter and c: final unless c breaks the word, that is,
  // c is cased or case-ignorable. Capital sigma before c: not final when c is cased.
  const casedOrIgnorable = ('Α' + c + 'Σ').toLowerCase().endsWith('ς');
  const cased = ('ΑΣ' + c).toLowerCase()[1] === 'σ';
  if (cased) lines.push(`context ${h(cp)} cased`);
  else if (casedOrIgnorable) lines.push(`context ${h(cp)} ignorable`);
}
closeRange(0x110000);

// Sigma at the start, in the middle, at the end and alone, next to letters, case-ignorable
// characters (combining acute, soft hyphen, apostrophes, full stop, colon), digits and spaces.
const before = ['', 'Α', 'α', 'A', 'z', '1', ' ', '-', 'Α\u0301', 'Α\u00AD', "Α'", 'Α\u2019', 'Α.', 'Α:',
  'Α\u0301\u00AD', '1\u0301', ' \u00AD', '\u0301', "'", 'Σ', 'ΟΔΟ', 'ǅ', '\u0345', 'Α\u0345'];
const after = ['', 'α', 'Α', 'a', 'Z', '1', ' ', '-', '\u0301', '\u0301α', '\u00ADα', "'α", '\u2019s', '.a',
  ':Α', '\u0301 ', '\u00AD1', "'", 'Σ', 'ΣΑ', ' ΟΔΟΣ', 'ǅ', '\u0345', '\u0345α'];
for (const b of before) {
  for (const a of after) {
    const word = b + 'Σ' + a;
    lines.push(`word ${hex(word)} | ${hex(word.toLowerCase())}`);
  }
}

process.stdout.write(lines.join('\n') + '\n');
