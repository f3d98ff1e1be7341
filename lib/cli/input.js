'use strict';
// Reads the inputs as bytes and feeds them to the index while they still arrive, so
// a picker can search the first lines of a long `find` before it ends. The index
// splits the bytes into lines on its worker threads and keeps each line as given;
// no line ever becomes a string here.
//
// One addition is in flight at a time: a line may continue from one chunk into the
// next, and ties between equal scores follow input order, so the bytes must reach
// the index in the order they were read. Bytes that arrive while an addition runs
// wait and go in together as the next one.

const fs = require('node:fs');

// Bytes held before reading pauses for the index to catch up. A file is read into
// one buffer, reused: the index copies what it is given before the call returns.
// The first piece is small, so the first lines reach the screen at once.
const MAX_PENDING = 8 << 20;
const FIRST_FILE_CHUNK = 256 << 10;
const FILE_CHUNK = 8 << 20;

// The pieces of an open file, each valid until the next one is asked for.
async function* fileChunks(fd) {
  const buffer = Buffer.allocUnsafe(FILE_CHUNK);
  let size = FIRST_FILE_CHUNK;
  try {
    for (;;) {
      const n = await new Promise((resolve, reject) => {
        fs.read(fd, buffer, 0, size, null, (error, bytes) => (error ? reject(error) : resolve(bytes)));
      });
      if (n === 0) return;
      yield buffer.subarray(0, n);
      size = FILE_CHUNK;
    }
  } finally {
    fs.close(fd, () => {});
  }
}

class InputError extends Error {
  constructor(name, cause) {
    super(`cannot read ${name}: ${describe(cause)}`);
    this.name = 'InputError';
    this.cause = cause;
  }
}

function describe(error) {
  const reasons = {
    ENOENT: 'no such file or directory',
    EACCES: 'permission denied',
    EISDIR: 'is a directory',
    ENOTDIR: 'not a directory',
  };
  return reasons[error.code] || error.message;
}

// Standard input redirected from a regular file (`trovek -f q < list`) can be searched
// as that file, from where its position stands.
function regularStdin(stdin) {
  if (!stdin || stdin.fd !== 0) return {};
  try {
    const stat = fs.fstatSync(0);
    return stat.isFile() ? { fd: 0, regular: true, size: stat.size } : {};
  } catch {
    return {};
  }
}

// Opens every named file at once, so a typo in the last name fails before
// anything is shown. "-" (and no name at all) is standard input.
function openInputs(files, stdin = process.stdin) {
  const names = files.length === 0 ? ['-'] : files;
  return names.map((name) => {
    if (name === '-') return { source: 'stdin', name: 'standard input', stream: () => stdin, ...regularStdin(stdin) };
    let fd;
    let stat;
    try {
      fd = fs.openSync(name, 'r');
      stat = fs.fstatSync(fd);
      if (stat.isDirectory()) throw Object.assign(new Error('is a directory'), { code: 'EISDIR' });
    } catch (error) {
      if (fd !== undefined) fs.closeSync(fd);
      throw new InputError(name, error);
    }
    // A regular file's size lets the index make room for it at once.
    const size = stat.isFile() ? stat.size : 0;
    return { source: name, name, stream: () => fileChunks(fd), reused: true, size, fd, regular: stat.isFile() };
  });
}

// Reads all inputs, in order, into `index`, each line as given. `onBatch({ added,
// loaded })` runs after each addition; `loaded` is index.len(). `searchTables: false`
// for an index asked once (see addLinesAsync). Resolves with the number of lines
// added; rejects with an InputError when a read fails.
async function loadLines(index, inputs, onBatch = () => {}, { searchTables = true } = {}) {
  let total = 0;
  let pending = [];
  let pendingBytes = 0;
  let inFlight = null;
  let failure = null;

  const add = async (bytes, options) => {
    const added = await index.addLinesAsync(bytes, { asGiven: true, searchTables, ...options });
    total += added;
    onBatch({ added, loaded: index.len() });
  };
  let totalBytes = 0; // the next addition's hint: the input's size, on its first one
  const drain = async (source) => {
    while (pending.length > 0) {
      const bytes = pending.length === 1 ? pending[0] : Buffer.concat(pending, pendingBytes);
      pending = [];
      pendingBytes = 0;
      const hint = totalBytes;
      totalBytes = 0;
      await add(bytes, hint > 0 ? { source, totalBytes: hint } : { source });
    }
  };
  const flush = (source) => {
    if (!inFlight) {
      inFlight = drain(source).catch((error) => { failure = error; }).finally(() => { inFlight = null; });
    }
    return inFlight;
  };

  for (const input of inputs) {
    totalBytes = input.size || 0;
    try {
      for await (const chunk of input.stream()) {
        // A reused buffer goes to the index as it is, once the addition before it is done.
        if (input.reused) await inFlight;
        if (failure) throw failure;
        pending.push(typeof chunk === 'string' ? Buffer.from(chunk, 'utf8') : chunk);
        pendingBytes += chunk.length;
        flush(input.source);
        // Reading faster than the index takes lines: wait instead of piling them up.
        if (pendingBytes >= MAX_PENDING) await inFlight;
        if (failure) throw failure;
      }
    } catch (error) {
      if (error === failure) throw error;
      throw new InputError(input.name, error);
    }
    // The input's last line may lack its newline: end it before the next input.
    while (pending.length > 0 || inFlight) await flush(input.source);
    if (failure) throw failure;
    await add(null, { source: input.source, end: true });
  }
  return total;
}

module.exports = { openInputs, loadLines, InputError };
