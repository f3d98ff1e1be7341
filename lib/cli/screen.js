'use strict';
// Draws the picker: a prompt line, a status line, then the best matches, the
// chosen one marked with ">" and the matched characters in bold colour.
// Every frame is drawn whole from the top; lines are cut to the terminal's
// width so nothing wraps.

const { matchCharIndexes } = require('./highlight');

const CSI = '\x1b[';
const HIGHLIGHT_ON = `${CSI}1;32m`;
const HIGHLIGHT_OFF = `${CSI}22;39m`;
const HIGHLIGHT_OFF_SELECTED = `${CSI}39m`; // keeps the chosen line bold
const SELECTED_ON = `${CSI}1m`;
const DIM_ON = `${CSI}2m`;
const RESET = `${CSI}0m`;
const CLEAR_LINE = `${CSI}K`;

const PROMPT = '> ';
const HEADER_LINES = 2;

// Candidate texts come from files: a control character in one must not reach
// the terminal as a command. Each is shown as one "?", so character indexes
// (and so the highlight) stay the same.
function printable(ch) {
  const code = ch.codePointAt(0);
  if (code === 0x09) return ' ';
  if (code < 0x20 || (code >= 0x7f && code < 0xa0)) return '?';
  return ch;
}

// How many match lines fit under the prompt and status lines.
function matchRows(rows) {
  return Math.max(1, rows - HEADER_LINES);
}

// One match line, at most `width` characters, with highlighted characters.
function matchLine(text, query, width, selected) {
  const chars = Array.from(text, printable);
  const room = Math.max(1, width - PROMPT.length);
  const cut = chars.length > room;
  const shown = cut ? [...chars.slice(0, room - 1), '…'] : chars;
  const marked = new Set(matchCharIndexes(query, text));
  let line = selected ? `${SELECTED_ON}>${RESET} ` : '  ';
  if (selected) line += SELECTED_ON;
  let lit = false;
  shown.forEach((ch, i) => {
    const want = marked.has(i) && !(cut && i === shown.length - 1);
    if (want !== lit) line += want ? HIGHLIGHT_ON : selected ? HIGHLIGHT_OFF_SELECTED : HIGHLIGHT_OFF;
    lit = want;
    line += ch;
  });
  return line + RESET;
}

function statusLine(state, width) {
  // The matches shown are only those that fit, so no match count: the index's size.
  const parts = [`${state.loaded} candidates${state.loading ? ', loading…' : ''}`];
  if (state.latencyMs !== undefined) parts.push(`${state.latencyMs.toFixed(1)} ms`);
  if (state.error) parts.push(state.error);
  const text = Array.from(`  ${parts.join('  ')}`, printable).slice(0, width).join('');
  return `${DIM_ON}${text}${RESET}`;
}

// state: { query, matchedQuery, matches, selected, loaded, loading, latencyMs, error }
// matchedQuery is the query the shown matches answer (the typed one may be newer).
function renderScreen(state, { columns, rows }) {
  const width = Math.max(4, columns);
  const promptText = Array.from(state.query, printable);
  // Keep the end of a long query in view, where the cursor is.
  const promptRoom = width - PROMPT.length - 1;
  const visibleQuery = promptText.slice(Math.max(0, promptText.length - promptRoom)).join('');
  const lines = [`${SELECTED_ON}${PROMPT}${RESET}${visibleQuery}`, statusLine(state, width)];
  const shown = state.matches.slice(0, matchRows(rows));
  shown.forEach((match, i) => {
    lines.push(matchLine(match.text, state.matchedQuery, width, i === state.selected));
  });
  const cursorColumn = PROMPT.length + Array.from(visibleQuery).length + 1;
  return `${CSI}H${lines.map((line) => line + CLEAR_LINE).join('\r\n')}${CSI}J${CSI}1;${cursorColumn}H`;
}

module.exports = { renderScreen, matchRows, printable };
