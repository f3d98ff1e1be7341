'use strict';
// `trovek`: wires the options, the inputs, the index and one of the two modes.

const { parseArgs, UsageError, HELP } = require('./args');
const { openInputs, loadLines, InputError } = require('./input');
const { runFilter, runFileFilter, fileFilterApplies } = require('./filter');
const { bestMatches } = require('./ranking');

const EXIT_NO_MATCH = 1;
const EXIT_TROUBLE = 2;

// io: { argv, env, stdin, stdout, stderr, openTerminal?, loadAddon? }; resolves with the exit status.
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

  const interactive = options.filter === undefined;
  if (interactive && options.files.length === 0 && io.stdin.isTTY) {
    return fail('no lines to pick from: name files or pipe lines in, e.g. `find . -type f | trovek`');
  }

  let inputs;
  try {
    inputs = openInputs(options.files, io.stdin);
  } catch (error) {
    if (error instanceof InputError) return fail(error.message);
    throw error;
  }

  // Raw mode as early as possible: keys typed before it are echoed by the terminal.
  // --select-1 and --exit-0 may not need a terminal at all, so they open it later.
  let terminal;
  const openPickerTerminal = () => {
    const { openTerminal, TerminalError } = require('./terminal');
    try {
      terminal = (io.openTerminal || openTerminal)({ height: options.height });
    } catch (error) {
      if (error instanceof TerminalError) return fail(error.message);
      throw error;
    }
    return undefined;
  };
  if (interactive && !options.select1 && !options.exit0) {
    const failed = openPickerTerminal();
    if (failed !== undefined) return failed;
  }

  let addon;
  try {
    addon = (io.loadAddon || (() => require('../../index.js')))();
  } catch (error) {
    if (terminal) terminal.close();
    return fail(String(error.message).replace(/^trovek: /, ''));
  }
  const index = new addon.TrovekIndex();
  let loading = null;
  // Loads once; a second call (the picker after --select-1 looked) waits for the first.
  // --filter asks once: the tables that speed up repeated queries cost more than they save.
  const load = (onBatch) => {
    if (!loading) loading = loadLines(index, inputs, onBatch, { searchTables: interactive });
    else onBatch({ added: 0, loaded: index.len() });
    return loading;
  };

  try {
    if (!interactive && fileFilterApplies(inputs, options.filter) && addon.TrovekIndex.matchFileAsync) {
      return await runFileFilter({
        TrovekIndex: addon.TrovekIndex, input: inputs[0], query: options.filter, limit: options.limit,
        json: options.json, score: options.score, printQuery: options.printQuery, tiebreak: options.tiebreak,
        syntax: querySyntax(options), scheme: options.scheme,
        write: (text) => io.stdout.write(text),
      });
    }
    if (!interactive) {
      return await runFilter({
        index, load, query: options.filter, limit: options.limit, json: options.json, score: options.score,
        printQuery: options.printQuery, tiebreak: options.tiebreak, syntax: querySyntax(options),
        scheme: options.scheme, write: (text) => io.stdout.write(text),
      });
    }
    return await pick(io, options, index, load, fail, () => terminal || openPickerTerminal() || terminal);
  } catch (error) {
    if (error instanceof InputError) return fail(error.message);
    throw error;
  }
}

// How the index reads the query: fzf's extended search unless +x asks for one needle.
function querySyntax(options) {
  if (options.noExtended) return undefined;
  return options.exact ? 'exact' : 'extended';
}

// --select-1 and --exit-0 decide on the whole input before any terminal is opened.
async function decideWithoutAsking(options, index, load) {
  await load();
  const query = options.query || '';
  const matches = query.trim() === ''
    ? index.textsAt(0, 2).map((text) => ({ text }))
    : await bestMatches(index, query, 2,
      { tiebreak: options.tiebreak, syntax: querySyntax(options), scheme: options.scheme });
  if (matches.length === 1 && options.select1) return { code: 0, query, choices: [matches[0].text] };
  if (matches.length === 0 && options.exit0) return { code: EXIT_NO_MATCH, query, choices: [] };
  return null;
}

// getTerminal: the open terminal, or it opens one; a number is the exit status of a failure.
async function pick(io, options, index, load, fail, getTerminal) {
  const { runPicker } = require('./picker');
  let result = options.select1 || options.exit0 ? await decideWithoutAsking(options, index, load) : null;
  if (!result) {
    const terminal = getTerminal();
    if (typeof terminal === 'number') return terminal;
    const env = io.env || process.env;
    const color = env.NO_COLOR === undefined || env.NO_COLOR === '';
    result = await runPicker({
      index, load, terminal,
      options: {
        query: options.query, multi: options.multi, tiebreak: options.tiebreak, syntax: querySyntax(options),
        scheme: options.scheme, color,
      },
    });
  }
  if (result.error) return fail(result.error instanceof InputError ? result.error.message : String(result.error));
  if (result.code === 0 || (result.code === EXIT_NO_MATCH && options.printQuery)) {
    const lines = [...(options.printQuery ? [result.query] : []), ...result.choices];
    io.stdout.write(lines.map((line) => `${line}\n`).join(''));
  }
  return result.code;
}

module.exports = { main };
