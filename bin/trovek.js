#!/usr/bin/env node
'use strict';
// Fuzzy-find lines from files or standard input; `trovek --help` for options.
const { main } = require('../lib/cli/main');

// A reader that went away (`trovek -q x big.txt | head -1`) is not an error.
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
