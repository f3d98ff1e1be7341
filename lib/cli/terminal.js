'use strict';
// The picker's terminal. Keys are read from, and the screen drawn on, the
// controlling terminal (/dev/tty) rather than stdin/stdout: standard input may be
// the list of lines and standard output the file the choice goes to, as in
// `find . | trovek > choice`.
//
// Raw mode starts as soon as the terminal is open, and whatever was typed before it
// (the kernel echoed it onto the screen) is read at once: it becomes the start of
// the query, and its echo is erased when the terminal is put back.

const fs = require('node:fs');
const tty = require('node:tty');

const CSI = '\x1b[';
const NO_WRAP = `${CSI}?7l`;
const WRAP = `${CSI}?7h`;
// Full screen: the alternate screen, so the user's scrollback stays untouched.
const ENTER_FULL = `${CSI}?1049h${NO_WRAP}${CSI}H${CSI}2J`;
const LEAVE_FULL = `${CSI}0m${WRAP}${CSI}?1049l`;

// Signals that end the picker, with the exit status a shell gives for them.
const SIGNAL_STATUS = { SIGINT: 130, SIGTERM: 143, SIGHUP: 129, SIGQUIT: 131 };

class TerminalError extends Error {}

// Reads what is already waiting on a non-blocking descriptor, or ''.
function readWaiting(fd) {
  const chunks = [];
  const buffer = Buffer.alloc(4096);
  for (;;) {
    let n = 0;
    try {
      n = fs.readSync(fd, buffer, 0, buffer.length, null);
    } catch (error) {
      if (error.code === 'EAGAIN' || error.code === 'EWOULDBLOCK') break;
      throw error;
    }
    if (n === 0) break;
    chunks.push(Buffer.from(buffer.subarray(0, n)));
  }
  return Buffer.concat(chunks).toString('utf8');
}

// height: undefined for the full screen, or { value, percent } for an inline region.
function openTerminal({ path = '/dev/tty', height } = {}) {
  let readFd;
  let writeFd;
  try {
    readFd = fs.openSync(path, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
    writeFd = fs.openSync(path, 'w');
  } catch (error) {
    if (readFd !== undefined) fs.closeSync(readFd);
    throw new TerminalError(`no terminal for the picker (${error.code || error.message}); use --filter QUERY`);
  }
  if (!tty.isatty(readFd)) {
    fs.closeSync(readFd);
    fs.closeSync(writeFd);
    throw new TerminalError(`${path} is not a terminal; use --filter QUERY`);
  }
  const input = new tty.ReadStream(readFd);
  const output = new tty.WriteStream(writeFd);
  input.setRawMode(true);
  const typedAhead = readWaiting(readFd);
  input.setEncoding('utf8');

  // The stream keeps the size it read when it was made; a resize must read it again.
  const readSize = () => {
    if (typeof output._refreshSize === 'function') output._refreshSize();
    const [columns, rows] = output.getWindowSize();
    return { columns: columns || 80, rows: rows || 24 };
  };
  let screen = readSize();
  const inline = height !== undefined;
  const regionRows = () => {
    if (!inline) return screen.rows;
    const wanted = height.percent ? Math.floor((screen.rows * height.value) / 100) : height.value;
    return Math.max(3, Math.min(screen.rows, wanted));
  };
  let reserved = 0;
  // An inline region takes rows under the cursor; at the bottom of the screen the
  // newlines scroll the screen up to make them.
  const reserve = () => {
    const rows = regionRows();
    if (rows > reserved) {
      output.write(`\r${'\n'.repeat(rows - 1)}${CSI}${rows - 1}A`);
      reserved = rows;
    }
  };
  if (inline) {
    output.write(NO_WRAP);
    reserve();
  } else {
    output.write(ENTER_FULL);
  }

  let open = true;
  const resizeListeners = [];
  const onResize = () => {
    screen = readSize();
    if (inline) reserve();
    resizeListeners.forEach((listener) => listener());
  };
  process.on('SIGWINCH', onResize);

  // Put the terminal back as it was; safe to call more than once. tty writes are
  // synchronous, so this has reached the terminal when it returns.
  const close = () => {
    if (!open) return;
    open = false;
    process.removeListener('SIGWINCH', onResize);
    for (const [signal, handler] of signalHandlers) process.removeListener(signal, handler);
    process.removeListener('exit', close);
    // The echo of keys typed before raw mode is on the line the picker started on.
    const echo = typedAhead !== '' ? `\r${CSI}K` : '';
    output.write(inline ? `\r${CSI}J${CSI}0m${WRAP}${echo}` : `${LEAVE_FULL}${echo}`);
    input.setRawMode(false);
    input.destroy();
    output.destroy();
  };
  process.on('exit', close);
  // Interrupted, killed or hung up: leave the terminal usable, exit as the signal would.
  const signalHandlers = Object.entries(SIGNAL_STATUS).map(([signal, status]) => {
    const handler = () => {
      close();
      process.exit(status);
    };
    process.on(signal, handler);
    return [signal, handler];
  });

  return {
    size: () => ({ columns: screen.columns, rows: regionRows() }),
    inline,
    typedAhead,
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
