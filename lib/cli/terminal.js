'use strict';
// The picker's terminal. Keys are read from, and the screen drawn on, the
// controlling terminal (/dev/tty) rather than stdin/stdout: standard input may
// be the list of candidates and standard output the file the choice goes to,
// as in `find . | trovek > choice`.

const fs = require('node:fs');
const tty = require('node:tty');

const CSI = '\x1b[';
// Alternate screen (the user's scrollback stays untouched) and no line wrap.
const ENTER = `${CSI}?1049h${CSI}?7l${CSI}H${CSI}2J`;
const LEAVE = `${CSI}0m${CSI}?7h${CSI}?1049l`;

class TerminalError extends Error {}

function openTerminal(path = '/dev/tty') {
  let readFd;
  let writeFd;
  try {
    readFd = fs.openSync(path, 'r');
    writeFd = fs.openSync(path, 'w');
  } catch (error) {
    if (readFd !== undefined) fs.closeSync(readFd);
    throw new TerminalError(`no terminal for the picker (${error.code || error.message}); use --query QUERY`);
  }
  if (!tty.isatty(readFd)) {
    fs.closeSync(readFd);
    fs.closeSync(writeFd);
    throw new TerminalError(`${path} is not a terminal; use --query QUERY`);
  }
  const input = new tty.ReadStream(readFd);
  const output = new tty.WriteStream(writeFd);
  input.setRawMode(true);
  input.setEncoding('utf8');
  output.write(ENTER);

  let open = true;
  const resizeListeners = [];
  const onResize = () => resizeListeners.forEach((listener) => listener());
  process.on('SIGWINCH', onResize);

  // Put the terminal back as it was; safe to call more than once. tty writes
  // are synchronous, so this has reached the terminal when it returns.
  const close = () => {
    if (!open) return;
    open = false;
    process.removeListener('SIGWINCH', onResize);
    output.write(LEAVE);
    input.setRawMode(false);
    input.destroy();
    output.destroy();
  };
  process.once('exit', close);
  // Killed or hung up: leave the terminal usable, exit as the signal would.
  const signals = { SIGTERM: 143, SIGHUP: 129 };
  for (const [signal, code] of Object.entries(signals)) {
    process.once(signal, () => {
      close();
      process.exit(code);
    });
  }

  return {
    size() {
      const [columns, rows] = output.getWindowSize();
      return { columns: columns || 80, rows: rows || 24 };
    },
    write(text) {
      if (open) output.write(text);
    },
    onData(listener) {
      input.on('data', listener);
    },
    onResize(listener) {
      resizeListeners.push(listener);
    },
    close,
  };
}

module.exports = { openTerminal, TerminalError };
