// Type declarations for trovek: fuzzy autocompletion over an in-memory index of
// candidates, answered on the host's worker threads through promises.

/**
 * One completion candidate as passed to {@link TrovekIndex.addCandidatesAsync}.
 *
 * The index stores `text` trimmed of Unicode white space at both ends, in the case in
 * which it was given. Candidates are unique by their lower-cased trimmed text (Unicode
 * default full lower-case mapping): `Foo`, `foo ` and `FOO` are one candidate, and the
 * first one added stays. A text that is empty after trimming is dropped.
 */
export interface CandidateInput {
  /** The completion text (UTF-8). Required; must be a string. */
  text: string;
  /**
   * Name of whatever supplied the candidate, stored exactly as passed (an empty string
   * stays empty, surrounding blanks stay). Omitted or `undefined`: stored as `"unknown"`.
   * `null` is not allowed.
   */
  source?: string;
}

/**
 * One query result: a plain object with exactly these own properties, in this order.
 * Changing it does not change the index.
 */
export interface QueryMatch {
  /** The candidate's stored (trimmed) text. */
  text: string;
  /** The candidate's source, or `"unknown"` if it was added without one. */
  source: string;
  /**
   * How well the candidate matches, an integer from 0 to 65535; higher is better. The
   * score rewards matched bytes, matches on the first byte, after a delimiter, on a
   * camel-case hump and in the same letter case, and adds 8 when `exact` is true.
   */
  score: number;
  /** The candidate's text equals the trimmed query byte for byte, letter case included. */
  exact: boolean;
}

/**
 * The optional third argument of {@link TrovekIndex.queryAsync}: a plain object. Left
 * out, `undefined` or `{}`, the query answers as it does without it; a key whose value is
 * `undefined` counts as left out. An unknown key, a value of the wrong type or out of
 * range throws at once with code `"InvalidArg"` and a message that names the key.
 */
export interface QueryOptions {
  /**
   * How many query bytes a candidate may fail to supply and still match: 0 (the
   * default), 1 or 2. A missing, swapped or wrong byte each costs one typo.
   */
  typos?: 0 | 1 | 2;
  /**
   * How the query reads. Left out, it is one needle, spaces included. `'terms'`: words
   * split on runs of spaces; a candidate must match every word, in any order, and scores
   * the sum of the words' scores, each scored as a query of its own. `'extended'`: terms
   * with fzf's operators: `'word` a substring, `^word` at the start, `word$` at the end,
   * `^word$` the whole text, `!word` excludes candidates holding the substring (`!^word`,
   * `!word$`, and `!'word` for a fuzzy match, likewise), `a | b` either, `\ ` a space
   * inside a word; letter case is ignored throughout. `'exact'`: the extended syntax with
   * plain words as substrings and `'word` fuzzy (fzf's `--exact`). A query of exclusions
   * alone lists the candidates left in the order they were added, each scoring 0, and
   * one of operators alone (`!`, `^`, `'`) lists every candidate. `exact` marks a
   * candidate equal to the whole trimmed query. `typos` applies to each fuzzy word on its
   * own; substrings and anchored words match exactly.
   */
  syntax?: 'terms' | 'extended' | 'exact';
  /**
   * How matches are scored. `'default'` (the default): the original constants, where a
   * letter typed in the candidate's own case earns a bonus. `'smart'`: smart case (a query
   * without capitals scores every case alike; one with capitals keeps the bonus) and
   * constants tuned on how people abbreviate, where word starts outweigh runs inside a
   * word. `'path'`: `'smart'`'s rules and constants, and a few points for a file name
   * (the last path segment) that starts with the query's first letter, and more when the
   * query spells the name's start (its punctuation passed over). Both order equal scores shorter first unless
   * `tiebreak` says otherwise. `npm run bench:ranking` measures them.
   */
  scheme?: 'default' | 'smart' | 'path';
  /**
   * The nine score constants in place of the scheme's, all of them, each an integer from 0
   * to 65535; `gapOpenPenalty` at least `gapExtendPenalty`, and matchScore + sameCaseBonus
   * + camelCaseBonus / 2 + afterDelimiterBonus / 2 not 0 modulo 65536. The scheme's other
   * rules (smart case, path points) still apply. Larger constants lower the longest query
   * accepted (3275 bytes with the default ones).
   */
  weights?: ScoreWeights;
  /**
   * How matches of equal score are ordered: `'index'` in the order in which the candidates
   * were added; `'length'` shorter texts first (in UTF-8 bytes), then in the order added,
   * as a person picking a file expects. Left out: `'length'` under the `'smart'` and
   * `'path'` schemes, else `'index'`. With a `syntax`, a query of
   * exclusions alone keeps the order added.
   */
  tiebreak?: 'index' | 'length';
  /**
   * `true`: each match also carries `positions` (see {@link QueryMatchWithPositions}).
   */
  positions?: boolean;
  /**
   * Drops the query when the signal aborts: the promise rejects at once with
   * `signal.reason` (a `DOMException` named `"AbortError"` unless `abort()` was given
   * another reason). Already aborted: rejected at once and nothing is queued; queued: taken
   * off the host's queue; running: a query over a large index stops at its next turn
   * (about 10 ms), a small one ends its short pass unheard. The signal's listener goes
   * once the query settles. Anything but an `AbortSignal` throws with code `"InvalidArg"`.
   */
  signal?: AbortSignal;
}

/** The score constants of {@link QueryOptions.weights}; the default scheme's in brackets. */
export interface ScoreWeights {
  /** Added for each query byte matched (12). */
  matchScore: number;
  /** Taken off for a query byte aligned with a different byte (6). */
  mismatchPenalty: number;
  /** Charged when a gap opens (5). */
  gapOpenPenalty: number;
  /** Charged for each further byte of a gap (1). */
  gapExtendPenalty: number;
  /** Added for a match on the candidate's first byte (12). */
  firstByteBonus: number;
  /** Added for a match on a capital after a lower-case letter (4). */
  camelCaseBonus: number;
  /** Added for a match in the very case typed (4). */
  sameCaseBonus: number;
  /** Added once when the candidate equals the query byte for byte (8). */
  wholeMatchBonus: number;
  /** Added for a match on a letter or digit after another byte (4). */
  afterDelimiterBonus: number;
}

/** A match of a query asked with `positions: true`. */
export interface QueryMatchWithPositions extends QueryMatch {
  /**
   * The indices, in UTF-16 code units of `text` (ready for `text.slice`), of the
   * characters that the alignment which produced `score` matched, ascending; a character
   * outside the basic plane is named by its first unit. With `typos`, query bytes that
   * the alignment left out or substituted match nothing. With a `syntax`, the union of the
   * words' positions: of each `a | b` the word that gave the score, of a fuzzy word its
   * alignment, of `^word`, `word$` and `^word$` the characters they compared, of
   * `'word` (and `exact`'s plain words) the first place it occurs; exclusions add none.
   */
  positions: number[];
}

/**
 * The codes carried by the `code` property of every Error the add-on itself throws or
 * rejects with (they are the names of Node-API statuses). The ones you meet in practice:
 *
 * - `"InvalidArg"`: a candidate without `text` ("Missing field `text`"), or a bad query
 *   option (see {@link QueryOptions}).
 * - `"StringExpected"`: a query, `text` or `source` that is not a string.
 * - `"NumberExpected"`: a limit that is not a number.
 * - `"ArrayExpected"`: `addCandidatesAsync` given something that is not an array.
 * - `"GenericFailure"`: a task failed: the query is longer than 3275 bytes after
 *   trimming ("needle too long and could overflow the u16 score: {length} > 3275"), or the
 *   index is poisoned ("trovek index lock poisoned") because an earlier addition failed
 *   in the middle of a batch (for instance when memory ran out); a poisoned index rejects
 *   every later addition and query and reports `len()` as 0.
 */
export type TrovekErrorCode =
  | 'Ok' | 'InvalidArg' | 'ObjectExpected' | 'StringExpected' | 'NameExpected'
  | 'FunctionExpected' | 'NumberExpected' | 'BooleanExpected' | 'ArrayExpected'
  | 'GenericFailure' | 'PendingException' | 'Cancelled' | 'EscapeCalledTwice'
  | 'HandleScopeMismatch' | 'CallbackScopeMismatch' | 'QueueFull' | 'Closing'
  | 'BigintExpected' | 'DateExpected' | 'ArrayBufferExpected'
  | 'DetachableArraybufferExpected' | 'WouldDeadlock' | 'NoExternalBuffersAllowed' | 'Unknown';

/** A plain `Error` with a {@link TrovekErrorCode} in `code`. */
export interface TrovekError extends Error {
  code: TrovekErrorCode;
}

/**
 * An in-memory index of completion candidates. Candidates are only ever added, never
 * removed; the index is freed once the object is garbage-collected and its pending
 * calls have settled (a promise of a dropped index still settles).
 *
 * Calls on one index are not ordered: a query started without awaiting an addition may
 * see the index before or after that addition, never a mix of both.
 */
export declare class TrovekIndex {
  /** An empty index. Arguments are ignored. Must be called with `new`. */
  constructor();

  /**
   * Adds a batch of candidates on a worker thread.
   *
   * The whole array is read before anything else happens; if any element is invalid the
   * call throws at once (no promise is returned) and nothing of the batch is added:
   * - not an array: "Failed to get Array length", code `"ArrayExpected"`;
   * - an element without `text` (or with `text: undefined`): "Missing field `text`",
   *   code `"InvalidArg"`;
   * - `text` or `source` not a string: "Expected a string, got `…`" followed by
   *   " on CandidateInput.text" or " on CandidateInput.source", code `"StringExpected"`.
   *
   * An exception raised by the script while the array is read (a throwing getter, an
   * element that is `null`) is thrown as it is.
   *
   * @returns a promise of how many candidates this call added (new distinct keys, blanks
   *   not counted). Rejects with code `"GenericFailure"` if the index is poisoned or the
   *   addition fails.
   */
  addCandidatesAsync(candidates: readonly CandidateInput[]): Promise<number>;

  /**
   * The number of stored candidates, answered at once (waits while an addition is being
   * applied). 0 for a poisoned index. Arguments are ignored.
   */
  len(): number;

  /**
   * Finds the candidates that best match a typed fragment, on a worker thread.
   *
   * The query is trimmed of Unicode white space; matching works on UTF-8 bytes, with
   * ASCII letters matching either case. Only a candidate that holds every byte of the
   * query in order can match, and only when its best alignment uses all of them (bytes
   * scattered far apart may not). Results are ordered by descending score; equal scores
   * keep the order in which the candidates were added.
   *
   * Throws at once (no promise) when `query` is not a string (code `"StringExpected"`,
   * checked first), `limit` is not a number (code `"NumberExpected"`) or an option is bad
   * (code `"InvalidArg"`, see {@link QueryOptions}).
   *
   * @param query the typed fragment; empty or white space only answers `[]`.
   * @param limit how many matches to return at most, converted to an unsigned 32-bit
   *   integer as the host does (`2.9` → 2, `-1` → 4294967295, `NaN` → 0); 0 answers `[]`.
   * @param options see {@link QueryOptions}.
   * @returns a promise of at most `limit` matches. Rejects with code `"GenericFailure"`
   *   when the trimmed query is longer than 3275 bytes, or the index is poisoned.
   */
  queryAsync(query: string, limit: number, options: QueryOptions & { positions: true }): Promise<QueryMatchWithPositions[]>;
  queryAsync(query: string, limit: number, options?: QueryOptions): Promise<QueryMatch[]>;

  /**
   * Adds newline-separated lines given as UTF-8 bytes, as read from a file or a pipe:
   * the bytes are split, converted and indexed on worker threads, and no string or
   * object per line is made on the script thread.
   *
   * The bytes are copied before the call returns, so the caller may reuse its buffer.
   * A line may span two calls: the bytes after the last newline wait in the index and
   * open the next call's first line, until a call with `end: true` closes them as a
   * line of their own. So feed one stream at a time into an index, and await each call
   * before the next (calls on one index are not ordered).
   *
   * Throws at once (no promise) when `bytes` is not a `Uint8Array` (a `Buffer` is one),
   * or an option is unknown or of the wrong type (code `"InvalidArg"`).
   *
   * @param bytes the next chunk of the stream; `null` or `undefined` is no bytes.
   * @returns a promise of how many lines this call added. Rejects with code
   *   `"GenericFailure"` if the index is poisoned or the addition fails.
   */
  addLinesAsync(bytes: Uint8Array | null | undefined, options?: AddLinesOptions): Promise<number>;

  /**
   * Removes, on a worker thread, the candidates whose key (the text trimmed of Unicode
   * white space and lower-cased, as {@link TrovekIndex.addCandidatesAsync} computes it)
   * equals the key of one of `texts`. Later queries never return them, `len()` drops, and
   * the same text may be added again later: it is then placed at the end of index order.
   * Lines added by {@link TrovekIndex.addLinesAsync} with `asGiven: true` have no key and are
   * never removed. A query answers either before the removal or after it, never halfway.
   * The room of removed candidates is given back (the store is compacted on the worker
   * thread) once they pass 1/256 of the index. {@link TrovekIndex.textsAt} counts only the
   * candidates left.
   *
   * Throws at once (no promise) when `texts` is not an array (code `"ArrayExpected"`) or an
   * element is not a string (code `"StringExpected"`, the message names its index); nothing
   * is removed then.
   *
   * @returns a promise of how many candidates were removed. Rejects with code
   *   `"GenericFailure"` if the index is poisoned.
   */
  removeCandidatesAsync(texts: readonly string[]): Promise<number>;

  /**
   * The texts of the candidates at positions `start` to `start + count - 1` that exist,
   * in index order (the order in which they were added), answered at once. For an index
   * filled by one stream of lines added as given, position n is line n + 1 of the input.
   * `[]` for a poisoned index. Throws with code `"NumberExpected"` for a non-number.
   */
  textsAt(start: number, count: number): string[];

  /**
   * One query over the lines of an open regular file (from the descriptor's position on), answered as an index that took them
   * with `addLinesAsync(bytes, { asGiven: true, end: true })` would answer
   * `queryAsync(query, limit, options)`, without building one: worker threads read the
   * file in blocks and keep only the best matches. Keep `fd` open until the promise
   * settles. Files of up to 4 GB.
   *
   * Throws at once (code `"InvalidArg"`) when `fd` is not an open regular file's, or an
   * option is unknown or of the wrong type. Rejects with code `"GenericFailure"` when the
   * file cannot be read. Not defined on Windows (see the README).
   */
  static matchFileAsync(fd: number, query: string, limit: number, options?: QueryOptions,
    fileOptions?: MatchFileOptions): Promise<MatchFileAnswer>;
}

/** Options of {@link TrovekIndex.matchFileAsync} about the file. */
export interface MatchFileOptions {
  /** Each match's source. Default `"unknown"`. */
  source?: string;
  /** One byte: the answer tells which lines hold it (`holding`). */
  holding?: string;
}

/** What {@link TrovekIndex.matchFileAsync} resolves with. */
export interface MatchFileAnswer {
  /** The matches, as `queryAsync` gives them. */
  matches: QueryMatch[];
  /** How many lines the file holds. */
  lines: number;
  /** With the `holding` option: per line, 1 when it holds that byte, else 0. */
  holding?: Uint8Array;
}

/** Options of {@link TrovekIndex.addLinesAsync}. */
export interface AddLinesOptions {
  /**
   * Keep every line exactly as given: no trimming, no case-insensitive
   * de-duplication, empty lines and duplicates kept; only one trailing `"\r"` is
   * dropped (a `\r\n` line ending). Queries then answer the line as given, and each
   * line's position in the index is its line number, counted from 0. Such lines take no
   * de-duplication key, so they never hide a later candidate. Default `false`: each
   * line is a candidate under {@link TrovekIndex.addCandidatesAsync}'s rules.
   */
  asGiven?: boolean;
  /** The source of this call's lines. Default `"unknown"`. */
  source?: string;
  /** The stream ends with this call: bytes after its last newline are a line too. */
  end?: boolean;
  /**
   * A hint: the size of the stream from this call on, when known (a file's size, on its
   * first call), so the index makes room once instead of growing step by step.
   */
  totalBytes?: number;
  /**
   * `false`: from now on the index keeps no per-line search tables (the signatures and
   * summaries that let a query skip most lines without reading them) and frees those
   * it has. Loading takes about half the work and less memory; each query then reads
   * every line, with the same answers. For an index asked once or twice, such as a
   * one-shot filter. Default `true`.
   */
  searchTables?: boolean;
}

/**
 * Names the query task type; it has no methods and cannot be constructed:
 * `new QueryTask()` throws "Class contains no `constructor`, can not new it!".
 */
export declare class QueryTask {
  private constructor();
}

/**
 * Names the addition task type; it has no methods and cannot be constructed:
 * `new AddCandidatesTask()` throws "Class contains no `constructor`, can not new it!".
 */
export declare class AddCandidatesTask {
  private constructor();
}
