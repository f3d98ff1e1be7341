'use strict';
// Turns what a terminal in raw mode sends into the picker's keys.
//
// Terminals send one key (or one paste) per write, so a chunk that is a lone
// ESC byte is the Esc key itself; no timer is needed to tell it from the start
// of an arrow key's sequence, which arrives whole.

const CONTROL_KEYS = new Map([
  ['\r', 'enter'], ['\n', 'enter'],
  ['\x7f', 'backspace'], ['\b', 'backspace'],
  ['\x03', 'cancel'], // Ctrl-C: raw mode delivers it as a byte, not SIGINT
  ['\x07', 'cancel'], // Ctrl-G
  ['\x10', 'up'], ['\x0e', 'down'], // Ctrl-P, Ctrl-N
  ['\x15', 'clear'], // Ctrl-U
  ['\x17', 'delete-word'], // Ctrl-W
]);

// Final bytes of CSI (ESC [) and SS3 (ESC O) sequences.
const SEQUENCE_KEYS = new Map([
  ['A', 'up'], ['B', 'down'], ['C', 'right'], ['D', 'left'],
  ['H', 'home'], ['F', 'end'],
]);

// Length of the escape sequence at `start` (which holds ESC).
function sequenceLength(chunk, start) {
  const kind = chunk[start + 1];
  if (kind === '[') {
    let end = start + 2;
    // Parameter and intermediate bytes, then one final byte.
    while (end < chunk.length && chunk.charCodeAt(end) >= 0x20 && chunk.charCodeAt(end) <= 0x3f) end++;
    return Math.min(end + 1, chunk.length) - start;
  }
  if (kind === 'O') return Math.min(3, chunk.length - start);
  return 2; // Alt plus a key
}

// Returns a list of keys: { name } for commands, { name: 'text', text } for typing.
function decodeKeys(chunk) {
  const keys = [];
  let text = '';
  const flushText = () => {
    if (text !== '') keys.push({ name: 'text', text });
    text = '';
  };
  let i = 0;
  while (i < chunk.length) {
    const ch = chunk[i];
    if (ch === '\x1b') {
      flushText();
      if (i + 1 === chunk.length || chunk[i + 1] === '\x1b') {
        keys.push({ name: 'escape' });
        i += 1;
        continue;
      }
      const length = sequenceLength(chunk, i);
      const sequence = chunk.slice(i, i + length);
      const final = sequence[sequence.length - 1];
      if (sequence[1] === '[' || sequence[1] === 'O') {
        if (sequence === '\x1b[3~') keys.push({ name: 'delete' });
        else if (SEQUENCE_KEYS.has(final)) keys.push({ name: SEQUENCE_KEYS.get(final) });
        // Other sequences (function keys, focus reports) are ignored.
      }
      i += length;
      continue;
    }
    if (CONTROL_KEYS.has(ch)) {
      flushText();
      keys.push({ name: CONTROL_KEYS.get(ch) });
    } else if (ch >= ' ') {
      text += ch;
    } else if (ch === '\t') {
      text += ' ';
    }
    i += 1;
  }
  flushText();
  return keys;
}

module.exports = { decodeKeys };
