#!/usr/bin/env node
'use strict';
// Fuzzy-find lines from files or standard input; `trovek --help` for options.

// The index splits its work over the host's worker threads, of which Node starts 4
// unless told otherwise: one per core, set before the pool starts.
if (!process.env.UV_THREADPOOL_SIZE) {
  const os = require('node:os');
  const cores = typeof os.availableParallelism === 'function' ? os.availableParallelism() : os.cpus().length;
  process.env.UV_THREADPOOL_SIZE = String(Math.max(4, Math.min(cores, 64)));
}

const { main } = require('../lib/cli/main');

// A reader that went away (`trovek -f x big.txt | head -1`) is not an error.
process.stdout.on('error', (error) => {
  if (error.code === 'EPIPE') process.exit(0);
  throw error;
});

main({ argv: process.argv.slice(2), stdin: process.stdin, stdout: process.stdout, stderr: process.stderr })
  .then((code) => {
    // Exit at once: a picker that was left may still be loading a long input.
    process.stdout.write('', () => process.exit(code));
  }, (error) => {
    // Unexpected: the add-on's errors carry a code worth showing.
    const code = error && error.code ? ` (${error.code})` : '';
    process.stderr.write(`trovek: ${error && error.message ? error.message : error}${code}\n`);
    process.exit(2);
  });
