'use strict';
// `trovek`: wires the options, the inputs, the index and one of the two modes.

const { parseArgs, UsageError, HELP } = require('./args');
const { openInputs, loadCandidates, InputError } = require('./input');
const { runQuery } = require('./query-mode');

const EXIT_TROUBLE = 2;

// io: { argv, stdin, stdout, stderr, openTerminal?, loadAddon? }; resolves with the exit status.
async function main(io) {
  const fail = (message) => {
    io.stderr.write(`trovek: ${message}\n`);
    return EXIT_TROUBLE;
  };

  let options;
  try {
    options = parseArgs(io.argv);
  } catch (error) {
    if (error instanceof UsageError) return fail(`${error.message}\nTry "trovek --help".`);
    throw error;
  }
  if (options.help) {
    io.stdout.write(HELP);
    return 0;
  }
  if (options.version) {
    io.stdout.write(`${require('../../package.json').version}\n`);
    return 0;
  }

  const interactive = options.query === undefined;
  if (interactive && options.files.length === 0 && io.stdin.isTTY) {
    return fail('no candidates: name files or pipe lines in, e.g. `find . -type f | trovek`');
  }

  let inputs;
  try {
    inputs = openInputs(options.files, io.stdin);
  } catch (error) {
    if (error instanceof InputError) return fail(error.message);
    throw error;
  }

  let addon;
  try {
    addon = (io.loadAddon || (() => require('../../index.js')))();
  } catch (error) {
    return fail(String(error.message).replace(/^trovek: /, ''));
  }
  const index = new addon.TrovekIndex();
  const load = (onBatch) => loadCandidates(index, inputs, onBatch);

  try {
    if (!interactive) {
      return await runQuery({
        index, load, query: options.query, limit: options.limit, json: options.json,
        write: (text) => io.stdout.write(text),
      });
    }
    return await pick(io, index, load, fail);
  } catch (error) {
    if (error instanceof InputError) return fail(error.message);
    throw error;
  }
}

async function pick(io, index, load, fail) {
  const { openTerminal, TerminalError } = require('./terminal');
  const { runPicker } = require('./picker');
  let terminal;
  try {
    terminal = (io.openTerminal || openTerminal)();
  } catch (error) {
    if (error instanceof TerminalError) return fail(error.message);
    throw error;
  }
  const result = await runPicker({ index, load, terminal });
  if (result.code === 0) io.stdout.write(`${result.choice}\n`);
  if (result.error) return fail(result.error instanceof InputError ? result.error.message : String(result.error));
  return result.code;
}

module.exports = { main };
