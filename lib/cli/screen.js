'use strict';
// Draws the picker: a prompt line, a status line (matched/loaded), then the list
// rows, the one under the cursor marked with ">" and the matched characters the index
// gave (each match's positions) highlighted. The frame is a list of lines, each cut to the terminal's width so
// nothing wraps; where a line fills the width, no erase follows it (with autowrap
// off the cursor stays on the last column, and an erase there would blank it).

const { charWidth } = require('./width');

const CSI = '\x1b[';
const RESET = `${CSI}0m`;
const CLEAR_LINE = `${CSI}K`;

// Colours, or with NO_COLOR only bold, dim and underline (https://no-color.org).
const STYLES = {
  color: { match: `${CSI}1;32m`, matchOff: `${CSI}22;39m`, matchOffSelected: `${CSI}39m`, mark: `${CSI}1;35m` },
  plain: { match: `${CSI}4m`, matchOff: `${CSI}24m`, matchOffSelected: `${CSI}24m`, mark: `${CSI}1m` },
};
const BOLD = `${CSI}1m`;
const DIM = `${CSI}2m`;

const PROMPT = '> ';
const HEADER_LINES = 2;

// Candidate texts come from files: a control character in one must not reach the
// terminal as a command. Each is shown as one "?", so character indexes (and so the
// highlight) stay the same.
function printable(ch) {
  const code = ch.codePointAt(0);
  if (code === 0x09) return ' ';
  if (code < 0x20 || (code >= 0x7f && code < 0xa0)) return '?';
  return ch;
}

// How many list rows fit under the prompt and status lines.
function matchRows(rows) {
  return Math.max(1, rows - HEADER_LINES);
}

// The characters of `text` that fit in `width` columns, with an ellipsis where it is
// cut; `cut` tells whether it was.
function fit(chars, width) {
  let used = 0;
  for (let i = 0; i < chars.length; i++) {
    used += charWidth(chars[i]);
    if (used > width) {
      // Room for the ellipsis: drop characters until it fits after them.
      let keep = i;
      let kept = used - charWidth(chars[i]);
      while (keep > 0 && kept + 1 > width) kept -= charWidth(chars[--keep]);
      return { shown: [...chars.slice(0, keep), '…'], cut: true, used: kept + 1 };
    }
  }
  return { shown: chars, cut: false, used };
}

// The characters (code points, as Array.from lays a text out) at the UTF-16 indices
// `positions`, ascending as the index gives them.
function litCharacters(text, positions) {
  const lit = new Set();
  if (!positions || positions.length === 0) return lit;
  let next = 0;
  let unit = 0;
  let char = 0;
  for (const ch of text) {
    const end = unit + ch.length;
    if (next < positions.length && positions[next] < end) {
      lit.add(char);
      while (next < positions.length && positions[next] < end) next++;
    }
    unit = end;
    char++;
  }
  return lit;
}

// One list row: cursor and mark columns, then the text with highlighted characters.
// Returns the line and the columns it fills.
function listLine({ text, positions, width, current, marked, multi, style }) {
  const prefix = multi ? 3 : 2;
  const chars = Array.from(text, printable);
  const { shown, cut, used } = fit(chars, Math.max(1, width - prefix));
  const lit = litCharacters(text, positions);
  let line = current ? `${BOLD}>${RESET}` : ' ';
  if (multi) line += marked ? `${style.mark}*${RESET}` : ' ';
  line += ' ';
  if (current) line += BOLD;
  let on = false;
  shown.forEach((ch, i) => {
    const want = lit.has(i) && !(cut && i === shown.length - 1);
    if (want !== on) line += want ? style.match : current ? style.matchOffSelected : style.matchOff;
    on = want;
    line += ch;
  });
  return { line: line + RESET, columns: prefix + used };
}

function statusLine(state, width) {
  const count = state.capped ? `${state.matched}+` : `${state.matched}`;
  const parts = [`${count}/${state.loaded}${state.loading ? ', loading…' : ''}`];
  if (state.multi && state.marked.size > 0) parts.push(`(${state.marked.size} selected)`);
  if (state.latencyMs !== undefined) parts.push(`${state.latencyMs.toFixed(1)} ms`);
  if (state.error) parts.push(state.error);
  const { shown, used } = fit(Array.from(`  ${parts.join('  ')}`, printable), width);
  return { line: `${DIM}${shown.join('')}${RESET}`, columns: used };
}

// The prompt with the query, scrolled so that the cursor stays in view.
function promptLine(state, width) {
  const chars = Array.from(state.query, printable);
  const room = Math.max(1, width - PROMPT.length - 1);
  let start = 0;
  let used = 0;
  for (let i = state.cursor - 1; i >= 0; i--) {
    used += charWidth(chars[i]);
    if (used > room) {
      start = i + 1;
      break;
    }
  }
  const { shown, used: columns } = fit(chars.slice(start), width - PROMPT.length);
  const before = chars.slice(start, state.cursor).reduce((sum, ch) => sum + charWidth(ch), 0);
  return {
    line: `${BOLD}${PROMPT}${RESET}${shown.join('')}`,
    columns: PROMPT.length + columns,
    cursorColumn: PROMPT.length + before + 1,
  };
}

// state: { query, cursor, view: [{ text, key, positions? }], selected, top, matched,
//   capped, loaded, loading, latencyMs, error, multi, marked: Map }
// `view` holds the rows from position `top`, each with the UTF-16 indices of its matched
// characters (a match's positions) when it has them.
// Returns { lines: [{ line, columns }], cursorColumn }.
function renderScreen(state, { columns, rows }, { color = true } = {}) {
  const width = Math.max(4, columns);
  const style = color ? STYLES.color : STYLES.plain;
  const prompt = promptLine(state, width);
  const lines = [prompt, statusLine(state, width)];
  state.view.slice(0, matchRows(rows)).forEach((row, i) => {
    lines.push(listLine({
      text: row.text,
      positions: row.positions,
      width,
      current: state.top + i === state.selected,
      marked: state.multi && state.marked.has(row.key),
      multi: state.multi,
      style,
    }));
  });
  return { lines, cursorColumn: prompt.cursorColumn, width };
}

// The frame as the terminal gets it, for a screen (or an inline region) of `rows`
// rows. Full screen: drawn from the top left. Inline: from the region's top row, where
// the cursor is left after each frame. Rows under the last line are erased from the
// start of the next row, never from the end of a full line.
function frameText({ lines, cursorColumn, width }, { rows, inline = false }) {
  const body = lines.map(({ line, columns }) => (columns >= width ? line : line + CLEAR_LINE)).join('\r\n');
  let downs = lines.length - 1;
  let rest = '';
  if (lines.length < rows) {
    rest = inline ? `\r\n${CSI}J` : `${CSI}${lines.length + 1};1H${CSI}J`;
    downs += 1;
  }
  if (!inline) return `${CSI}H${body}${rest}${CSI}1;${cursorColumn}H`;
  return `\r${body}${rest}${downs > 0 ? `${CSI}${downs}A` : ''}${CSI}${cursorColumn}G`;
}

module.exports = { renderScreen, frameText, matchRows, printable, HEADER_LINES };
