'use strict';
// The words of a query that a match's highlight shows, as the index reads the query
// with the picker's syntax: exclusions (`!word`) and `|` show nothing, and the
// operators `'`, `^` and a final `$` are not part of the word. Highlighting only: the
// index alone decides what matches.

// Words split on runs of spaces; with the operators, `\ ` is a space inside a word.
function splitWords(query, operators) {
  const words = [];
  let word = '';
  let inWord = false;
  for (let i = 0; i < query.length; i++) {
    const c = query[i];
    if (c === ' ') {
      if (inWord) words.push(word);
      word = '';
      inWord = false;
    } else if (operators && c === '\\' && query[i + 1] === ' ') {
      word += ' ';
      i++;
      inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push(word);
  return words;
}

// `syntax`: undefined (one needle), 'terms', 'extended' or 'exact'.
function highlightWords(query, syntax) {
  if (syntax === undefined) return [query];
  if (syntax === 'terms') return splitWords(query, false);
  const shown = [];
  for (let word of splitWords(query, true)) {
    if (word === '|' || word.startsWith('!')) continue;
    if (word.length > 1 && word.endsWith('$')) word = word.slice(0, -1);
    if (word.startsWith("'") || word.startsWith('^')) word = word.slice(1);
    if (word.length > 0) shown.push(word);
  }
  return shown;
}

module.exports = { highlightWords };
