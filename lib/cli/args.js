'use strict';
// Command-line options of `trovek`. One table lists every option, its names, whether
// it takes a value and how the value is read; the parser accepts the usual spellings
// (--limit 5, --limit=5, -n 5, -n5, bundled -m1) and runs on every Node release from
// 18.0 on. A new option is one more row.

const MAX_LIMIT = 4294967295; // the add-on takes an unsigned 32-bit limit

class UsageError extends Error {}

function wholeNumber(name, min, max) {
  return (text) => {
    if (!/^[0-9]+$/.test(text)) throw new UsageError(`${name} needs a whole number, not "${text}"`);
    const value = Number(text);
    if (value < min || value > max) throw new UsageError(`${name} must be between ${min} and ${max}, not ${text}`);
    return value;
  };
}

function oneOf(name, choices) {
  return (text) => {
    if (!choices.includes(text)) throw new UsageError(`${name} must be one of ${choices.join(', ')}, not "${text}"`);
    return text;
  };
}

// --height N or N%: a number of rows, or a share of the terminal's.
function height(text) {
  const found = /^([0-9]+)(%?)$/.exec(text);
  if (!found) throw new UsageError(`--height needs N or N%, not "${text}"`);
  const value = Number(found[1]);
  if (found[2] === '%' ? value < 1 || value > 100 : value < 3) {
    throw new UsageError(`--height must be at least 3 rows or 1% to 100%, not ${text}`);
  }
  return { value, percent: found[2] === '%' };
}

// key: where the value goes; value: how a value is read (absent: a flag).
const OPTIONS = [
  { names: ['-f', '--filter'], key: 'filter', value: String, arg: 'QUERY', help: 'print the lines that match QUERY, best first, and exit' },
  { names: ['-q', '--query'], key: 'query', value: String, arg: 'QUERY', help: 'start the picker with QUERY typed' },
  { names: ['-n', '--limit'], key: 'limit', value: wholeNumber('--limit', 1, MAX_LIMIT), arg: 'N', help: 'with --filter: print at most N lines' },
  { names: ['--score'], key: 'score', help: 'with --filter: print "line<TAB>score"' },
  { names: ['--json'], key: 'json', help: 'with --filter: print each match as a JSON object\n{"text","source","score","exact"}, one per line' },
  { names: ['-m', '--multi'], key: 'multi', help: 'pick several lines with Tab (Shift-Tab goes up)' },
  { names: ['--height'], key: 'height', value: height, arg: 'N[%]', help: 'draw the picker in N rows (or N% of the terminal) below\nthe cursor instead of the full screen' },
  { names: ['--print-query'], key: 'printQuery', help: 'print the query as the first line' },
  { names: ['-1', '--select-1'], key: 'select1', help: 'pick the only match of --query at once, without asking' },
  { names: ['-0', '--exit-0'], key: 'exit0', help: 'exit 1 at once when nothing matches --query' },
  { names: ['-e', '--exact'], key: 'exact', help: "words are substrings, and a quoted 'word is fuzzy" },
  { names: ['+x', '--no-extended'], key: 'noExtended', help: 'the query is one fuzzy needle, spaces included:\nno words and no operators' },
  { names: ['--scheme'], key: 'scheme', value: oneOf('--scheme', ['auto', 'default', 'smart', 'path']), arg: 'NAME', help: "how matches score: smart (smart case, word starts\nfirst), path (smart for file paths, the file name\nfirst), default (case-sensitive bonus), or auto (the\ndefault: path when most lines hold a '/', else smart)" },
  { names: ['--tiebreak'], key: 'tiebreak', value: oneOf('--tiebreak', ['index', 'length']), arg: 'BY', help: 'order equal scores by input order (index, the\ndefault) or shorter line first (length)' },
  { names: ['-h', '--help'], key: 'help', help: 'show this help and exit' },
  { names: ['-V', '--version'], key: 'version', help: 'show the version and exit' },
];

const BY_NAME = new Map(OPTIONS.flatMap((option) => option.names.map((name) => [name, option])));
const OPTION_NAMES = [...BY_NAME.keys()];

const DEFAULTS = {
  filter: undefined, query: undefined, limit: undefined, score: false, json: false, multi: false,
  height: undefined, printQuery: false, select1: false, exit0: false, exact: false, noExtended: false, scheme: 'auto', tiebreak: 'index',
  help: false, version: false,
};

const HELP_COLUMN = 27;
const optionLines = OPTIONS.map((option) => {
  const names = option.names.length === 2 ? `${option.names[0]}, ${option.names[1]}` : `    ${option.names[0]}`;
  const head = `  ${names}${option.arg ? ` ${option.arg}` : ''}`;
  const [first, ...rest] = option.help.split('\n');
  const pad = head.length < HELP_COLUMN - 1 ? head.padEnd(HELP_COLUMN) : `${head}\n${''.padEnd(HELP_COLUMN)}`;
  return [pad + first, ...rest.map((line) => ''.padEnd(HELP_COLUMN) + line)].join('\n');
});

const HELP = `Usage: trovek [options] [file ...]

Fuzzy-find lines. Lines are read from the files named, or from standard input
when no file is named (or the file is "-"), and kept exactly as given.

Without --filter, opens a picker on the terminal: type to search, Up/Down
(Ctrl-P/Ctrl-N, PageUp/PageDown) to move, Enter to print the chosen line, Esc or
Ctrl-C to cancel. Left/Right, Home/End (Ctrl-A/Ctrl-E) move in the query,
Ctrl-U clears it, Ctrl-W deletes a word.

Options:
${optionLines.join('\n')}

The source of each line (in --json) is its file name, or "stdin".
NO_COLOR set in the environment turns the picker's colours off.

The query is read as fzf's extended search: words in any order, each matched
fuzzily, and 'word (a substring), ^word (at the start), word$ (at the end),
!word (not holding it), a | b (either) and "\\ " (a space inside a word).

As in fzf: -f/--filter, -q/--query, -m/--multi, --height, --print-query,
-1/--select-1, -0/--exit-0, -e/--exact, +x/--no-extended and
--tiebreak=index|length mean what fzf's do;
-n caps --filter as "| head -n N" would (fzf has no such option), and fzy's
-e QUERY (--show-matches) is our -f QUERY.

Exit status:
  0    a line was printed (--filter) or chosen (picker)
  1    nothing matched
  2    bad option, unreadable file or no terminal for the picker
  130  the picker was cancelled

Examples:
  find . -type f | trovek
  vim "$(git ls-files | trovek -q readme)"
  trovek -f fb -n 5 names.txt
`;

function parseArgs(argv) {
  const options = { ...DEFAULTS, files: [] };
  const given = new Set();
  const set = (option, name, text) => {
    if (given.has(option.key)) throw new UsageError(`option "${name}" given twice`);
    given.add(option.key);
    options[option.key] = option.value ? option.value(text) : true;
  };
  const queue = [...argv];
  while (queue.length > 0) {
    const arg = queue.shift();
    if (arg === '--') {
      options.files.push(...queue);
      break;
    }
    const optionLike = (arg.startsWith('-') && arg !== '-') || (arg.startsWith('+') && BY_NAME.has(arg));
    if (!optionLike) {
      options.files.push(arg);
      continue;
    }
    if (!arg.startsWith('--') && !BY_NAME.has(arg) && arg.length > 2) {
      // Short options glued together: `-n5` is `-n 5`, `-hV` is `-h -V`.
      const name = arg.slice(0, 2);
      const rest = arg.slice(2);
      const option = BY_NAME.get(name);
      if (!option) throw new UsageError(`unknown option "${name}"`);
      if (option.value) set(option, name, rest);
      else {
        set(option, name);
        queue.unshift(`-${rest}`);
      }
      continue;
    }
    const eq = arg.startsWith('--') ? arg.indexOf('=') : -1;
    const name = eq >= 0 ? arg.slice(0, eq) : arg;
    const option = BY_NAME.get(name);
    if (!option) throw new UsageError(`unknown option "${name}"`);
    if (option.value) {
      if (eq >= 0) set(option, name, arg.slice(eq + 1));
      else if (queue.length > 0) set(option, name, queue.shift());
      else throw new UsageError(`option "${name}" needs a value`);
    } else {
      if (eq >= 0) throw new UsageError(`option "${name}" takes no value`);
      set(option, name);
    }
  }
  if (!options.help && !options.version) {
    const filtering = options.filter !== undefined;
    for (const [key, name] of [['limit', '--limit'], ['score', '--score'], ['json', '--json']]) {
      if (given.has(key) && !filtering) throw new UsageError(`${name} only applies with --filter`);
    }
    for (const [key, name] of [['query', '--query'], ['multi', '--multi'], ['height', '--height'], ['select1', '--select-1'], ['exit0', '--exit-0']]) {
      if (given.has(key) && filtering) throw new UsageError(`${name} is for the picker, not with --filter`);
    }
    if (options.json && options.score) throw new UsageError('--json already holds the score; give one of --json and --score');
  }
  return options;
}

module.exports = { parseArgs, UsageError, HELP, MAX_LIMIT, OPTION_NAMES, OPTIONS };
