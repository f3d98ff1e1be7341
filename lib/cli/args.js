'use strict';
// Command-line options of `trovek`. A small hand-written parser: it accepts the
// usual spellings (--limit 5, --limit=5, -n 5, -n5, bundled -qfoo) and runs on
// every Node release from 18.0 on.

const MAX_LIMIT = 4294967295; // the add-on takes an unsigned 32-bit limit
const DEFAULT_LIMIT = 20;

const HELP = `Usage: trovek [options] [file ...]

Fuzzy-find lines. Candidates are read one per line from the files named, or
from standard input when no file is named (or the file is "-").

With --query, prints the best matches and exits. Without it, opens an
interactive picker on the terminal: type to search, Up/Down (or Ctrl-P/Ctrl-N)
to move, Enter to print the chosen line, Esc or Ctrl-C to cancel.

Options:
  -q, --query QUERY  print the best matches for QUERY, one per line as
                     "text<TAB>score", instead of opening the picker
  -n, --limit N      print at most N matches with --query (default ${DEFAULT_LIMIT})
      --json         with --query: print each match as a JSON object
                     {"text","source","score","exact"}, one per line
  -h, --help         show this help and exit
  -V, --version      show the version and exit

The source of each candidate is its file name, or "stdin".

Exit status:
  0  a match was printed (--query) or a line was chosen (picker)
  1  nothing matched the query
  2  bad option, unreadable file or no terminal for the picker
  130  the picker was cancelled

Examples:
  find . -type f | trovek
  trovek --query fb --limit 5 names.txt
  git branch --format='%(refname:short)' | trovek -q main --json
`;

class UsageError extends Error {}

// Options that take a value, by every name they answer to.
const VALUE_OPTIONS = new Map([
  ['-q', 'query'], ['--query', 'query'],
  ['-n', 'limit'], ['--limit', 'limit'],
]);
const FLAG_OPTIONS = new Map([
  ['--json', 'json'],
  ['-h', 'help'], ['--help', 'help'],
  ['-V', 'version'], ['--version', 'version'],
]);

function parseLimit(text) {
  if (!/^[0-9]+$/.test(text)) throw new UsageError(`--limit needs a whole number, not "${text}"`);
  const limit = Number(text);
  if (limit < 1 || limit > MAX_LIMIT) {
    throw new UsageError(`--limit must be between 1 and ${MAX_LIMIT}, not ${text}`);
  }
  return limit;
}

function parseArgs(argv) {
  const options = { query: undefined, limit: undefined, json: false, help: false, version: false, files: [] };
  const queue = [...argv];
  while (queue.length > 0) {
    const arg = queue.shift();
    if (arg === '--') {
      options.files.push(...queue);
      break;
    }
    if (arg === '-' || !arg.startsWith('-')) {
      options.files.push(arg);
      continue;
    }
    if (!arg.startsWith('--') && arg.length > 2) {
      // Short options glued together: `-n5` is `-n 5`, `-hV` is `-h -V`.
      const name = arg.slice(0, 2);
      const rest = arg.slice(2);
      if (VALUE_OPTIONS.has(name)) setValue(options, VALUE_OPTIONS.get(name), name, rest);
      else if (FLAG_OPTIONS.has(name)) queue.unshift(name, `-${rest}`);
      else throw new UsageError(`unknown option "${name}"`);
      continue;
    }
    const eq = arg.indexOf('=');
    const name = eq >= 0 ? arg.slice(0, eq) : arg;
    if (VALUE_OPTIONS.has(name)) {
      let value;
      if (eq >= 0) value = arg.slice(eq + 1);
      else if (queue.length > 0) value = queue.shift();
      else throw new UsageError(`option "${name}" needs a value`);
      setValue(options, VALUE_OPTIONS.get(name), name, value);
    } else if (FLAG_OPTIONS.has(name)) {
      if (eq >= 0) throw new UsageError(`option "${name}" takes no value`);
      options[FLAG_OPTIONS.get(name)] = true;
    } else {
      throw new UsageError(`unknown option "${name}"`);
    }
  }
  if (!options.help && !options.version && options.query === undefined) {
    if (options.limit !== undefined) throw new UsageError('--limit only applies with --query');
    if (options.json) throw new UsageError('--json only applies with --query');
  }
  if (options.limit === undefined) options.limit = DEFAULT_LIMIT;
  return options;
}

function setValue(options, key, name, value) {
  if (options[key] !== undefined) throw new UsageError(`option "${name}" given twice`);
  options[key] = key === 'limit' ? parseLimit(value) : value;
}

const OPTION_NAMES = [...VALUE_OPTIONS.keys(), ...FLAG_OPTIONS.keys()];

module.exports = { parseArgs, UsageError, HELP, DEFAULT_LIMIT, MAX_LIMIT, OPTION_NAMES };
