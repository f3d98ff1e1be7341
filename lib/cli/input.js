'use strict';
// Reads candidates one per line and feeds them to an index in batches while the
// input is still arriving, so a picker can search the first lines of a long
// `find` before it ends.
//
// One addition is in flight at a time: the add-on does not order two
// concurrent additions, and ties between equal scores are broken by insertion
// order, so lines must reach the index in the order they were read. Lines that
// arrive while an addition runs wait and go in together as the next batch.

const fs = require('node:fs');
const { StringDecoder } = require('node:string_decoder');

// Upper bound of one batch, and of lines held in memory before reading pauses.
const MAX_BATCH = 50000;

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

// Opens every named file at once, so a typo in the last name fails before
// anything is shown. "-" (and no name at all) is standard input.
function openInputs(files, stdin = process.stdin) {
  const names = files.length === 0 ? ['-'] : files;
  return names.map((name) => {
    if (name === '-') return { source: 'stdin', name: 'standard input', stream: () => stdin };
    let fd;
    try {
      fd = fs.openSync(name, 'r');
    } catch (error) {
      throw new InputError(name, error);
    }
    return { source: name, name, stream: () => fs.createReadStream(null, { fd }) };
  });
}

// Splits a stream of text into lines; `\r\n` endings lose their `\r` too.
class LineSplitter {
  constructor() {
    this.decoder = new StringDecoder('utf8');
    this.partial = '';
  }

  push(chunk) {
    const text = this.partial + (typeof chunk === 'string' ? chunk : this.decoder.write(chunk));
    const lines = text.split('\n');
    this.partial = lines.pop();
    return lines.map(stripCarriageReturn);
  }

  end() {
    const last = this.partial + this.decoder.end();
    this.partial = '';
    return last === '' ? [] : [stripCarriageReturn(last)];
  }
}

function stripCarriageReturn(line) {
  return line.endsWith('\r') ? line.slice(0, -1) : line;
}

// Reads all inputs, in order, into `index`. `onBatch({ added, loaded })` runs
// after each batch has been added; `loaded` is index.len(). Resolves with the
// total count added; rejects with an InputError when a read fails.
async function loadCandidates(index, inputs, onBatch = () => {}) {
  let pending = [];
  let inFlight = null;
  let failure = null;
  let total = 0;

  const drain = async () => {
    while (pending.length > 0) {
      const batch = pending.length > MAX_BATCH ? pending.splice(0, MAX_BATCH) : pending;
      if (batch === pending) pending = [];
      const added = await index.addCandidatesAsync(batch);
      total += added;
      onBatch({ added, loaded: index.len() });
    }
  };
  const flush = () => {
    if (!inFlight) {
      inFlight = drain().catch((error) => { failure = error; }).finally(() => { inFlight = null; });
    }
    return inFlight;
  };

  for (const input of inputs) {
    const splitter = new LineSplitter();
    try {
      for await (const chunk of input.stream()) {
        for (const text of splitter.push(chunk)) pending.push({ text, source: input.source });
        flush();
        // Reading faster than the index takes lines: wait instead of piling them up.
        if (pending.length >= MAX_BATCH) await inFlight;
        if (failure) throw failure;
      }
    } catch (error) {
      if (error === failure) throw error;
      throw new InputError(input.name, error);
    }
    for (const text of splitter.end()) pending.push({ text, source: input.source });
  }
  while (pending.length > 0 || inFlight) await flush();
  if (failure) throw failure;
  return total;
}

module.exports = { openInputs, loadCandidates, LineSplitter, InputError, MAX_BATCH };
