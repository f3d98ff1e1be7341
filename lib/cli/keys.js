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
  ['\x01', 'home'], ['\x05', 'end'], // Ctrl-A, Ctrl-E
  ['\x02', 'left'], ['\x06', 'right'], // Ctrl-B, Ctrl-F
  ['\x04', 'delete'], // Ctrl-D
  ['\x0b', 'kill-line'], // Ctrl-K
  ['\t', 'tab'],
]);

// Final bytes of CSI (ESC [) and SS3 (ESC O) sequences.
const SEQUENCE_KEYS = new Map([
  ['A', 'up'], ['B', 'down'], ['C', 'right'], ['D', 'left'],
  ['H', 'home'], ['F', 'end'], ['Z', 'shift-tab'],
]);

// CSI n ~ sequences: Home, Delete, End, PageUp, PageDown (two spellings of Home and End).
const TILDE_KEYS = new Map([
  ['1', 'home'], ['3', 'delete'], ['4', 'end'], ['5', 'page-up'], ['6', 'page-down'], ['7', 'home'], ['8', 'end'],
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
        const tilde = /^\x1b\[([0-9]+)~$/.exec(sequence);
        if (tilde) {
          if (TILDE_KEYS.has(tilde[1])) keys.push({ name: TILDE_KEYS.get(tilde[1]) });
        } else if (SEQUENCE_KEYS.has(final)) keys.push({ name: SEQUENCE_KEYS.get(final) });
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
    }
    i += 1;
  }
  flushText();
  return keys;
}

module.exports = { decodeKeys };
