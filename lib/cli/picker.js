'use strict';
// The interactive picker: lines keep loading while the user types, every keystroke
// asks the index again, and an answer is shown when it is newer than the one shown (an
// older answer that arrives late is dropped). While keys come faster than answers, the
// oldest query still running goes on, so that answers keep coming, and the ones between
// it and the newest are abandoned. An empty query shows every line in input order. The
// cursor stays on the best match until the user moves it.

const { performance } = require('node:perf_hooks');
const { decodeKeys } = require('./keys');
const { renderScreen, frameText, matchRows } = require('./screen');
const { bestMatches } = require('./ranking');

// Redraws for loading progress are batched to one per this many ms.
const PROGRESS_REDRAW_MS = 30;
// Matches asked for at least, so that the count is exact up to here ("N+" beyond).
const COUNT_LIMIT = 50;

// index:    a TrovekIndex (or anything with queryAsync, textsAt and len)
// load:     (onBatch) => promise; fills the index and reports `{ loaded }`
// terminal: { size, write, onData, onResize, close, inline?, typedAhead? } (terminal.js)
// options:  { query, multi, tiebreak, syntax, scheme, color }
// Resolves with { code: 0, query, choices } on Enter, { code: 130 } on Esc or Ctrl-C,
// and { code: 2, error } when loading fails.
function runPicker({ index, load, terminal, options = {}, now = () => performance.now() }) {
  const { multi = false, tiebreak = 'index', syntax, scheme = 'default', color = true } = options;
  return new Promise((resolve) => {
    const initial = Array.from((options.query || '') + (terminal.typedAhead || ''));
    const state = {
      chars: initial, // the query, as characters
      cursor: initial.length,
      answer: { query: '', matches: [], asked: 0 }, // the newest answer shown
      selected: 0,
      top: 0,
      moved: false, // the user moved the cursor since the query changed
      marked: new Map(), // key → text, in the order marked
      loaded: 0,
      loading: true,
      latencyMs: undefined,
      error: undefined,
    };
    let newest = 0; // sequence number of the newest query sent
    let shown = 0; // sequence number of the answer shown
    let inFlight = 0;
    const running = []; // { sequence, controller } of the queries still running, oldest first
    // Abandons the running queries after the oldest one (all of them with `all`).
    const abandon = (all) => {
      for (const query of running.splice(all ? 0 : 1)) query.controller.abort();
    };
    let refreshWanted = false; // new lines arrived while a query ran
    let drawTimer = null;
    let done = false;

    const query = () => state.chars.join('');
    const emptyQuery = () => query().trim() === '';
    const listRows = () => matchRows(terminal.size().rows);
    const count = () => (emptyQuery() ? state.loaded : state.answer.matches.length);
    const rowAt = (i) => {
      if (emptyQuery()) {
        const [text] = index.textsAt(i, 1);
        return text === undefined ? undefined : { text, key: text };
      }
      const match = state.answer.matches[i];
      return match && { text: match.text, key: match.text };
    };
    const view = () => {
      if (emptyQuery()) return index.textsAt(state.top, listRows()).map((text) => ({ text, key: text }));
      return state.answer.matches.slice(state.top, state.top + listRows())
        .map((m) => ({ text: m.text, key: m.text, positions: m.positions }));
    };
    // Keeps the cursor's row in view.
    const scroll = () => {
      const rows = listRows();
      state.selected = Math.max(0, Math.min(state.selected, count() - 1));
      if (state.selected < state.top) state.top = state.selected;
      if (state.selected >= state.top + rows) state.top = state.selected - rows + 1;
      state.top = Math.max(0, Math.min(state.top, Math.max(0, count() - rows)));
    };

    const draw = () => {
      if (done) return;
      clearTimeout(drawTimer);
      drawTimer = null;
      scroll();
      const size = terminal.size();
      const answer = state.answer;
      const capped = !emptyQuery() && answer.matches.length >= answer.asked && answer.asked > 0;
      const frame = renderScreen({
        query: query(),
        cursor: state.cursor,
        view: view(),
        selected: state.selected,
        top: state.top,
        matched: count(),
        capped,
        loaded: state.loaded,
        loading: state.loading,
        latencyMs: emptyQuery() ? undefined : state.latencyMs,
        error: state.error,
        multi,
        marked: state.marked,
      }, size, { color });
      terminal.write(frameText(frame, { rows: size.rows, inline: terminal.inline }));
    };
    const drawSoon = () => {
      if (!drawTimer && !done) drawTimer = setTimeout(draw, PROGRESS_REDRAW_MS);
    };
    const finish = (result) => {
      if (done) return;
      done = true;
      clearTimeout(drawTimer);
      abandon(true);
      terminal.close();
      resolve(result);
    };

    // A newer query abandons those running between the oldest and itself, whose answers
    // would come after the oldest's and be overtaken by its own: the index's workers turn
    // to the newest, and the oldest still shows the keys typed up to it.
    const search = () => {
      const sequence = ++newest;
      const text = query();
      refreshWanted = false;
      if (text.trim() === '') {
        abandon(true);
        shown = sequence;
        state.answer = { query: text, matches: [], asked: 0 };
        draw();
        return;
      }
      abandon(false);
      const started = now();
      const asked = Math.max(COUNT_LIMIT, state.selected + listRows() + 1);
      inFlight++;
      const controller = new AbortController();
      running.push({ sequence, controller });
      const settled = () => {
        const at = running.findIndex((query) => query.sequence === sequence);
        if (at >= 0) running.splice(at, 1);
      };
      bestMatches(index, text, asked, { tiebreak, syntax, scheme, positions: true, signal: controller.signal })
        .then((matches) => {
          settled();
          if (sequence < shown) return;
          shown = sequence;
          const sameQuery = text === state.answer.query;
          const previous = rowAt(state.selected);
          state.answer = { query: text, matches, asked };
          if (!sameQuery || !state.moved) {
            state.selected = 0;
            state.top = 0;
          } else if (previous) {
            // The user chose a line: it stays chosen while better ones arrive.
            const kept = matches.findIndex((match) => match.text === previous.text);
            if (kept >= 0) state.selected = kept;
          }
          state.latencyMs = now() - started;
          state.error = undefined;
          draw();
        }, (error) => {
          settled();
          if (sequence !== newest) return;
          state.error = error.message;
          draw();
        })
        .finally(() => {
          inFlight--;
          if (refreshWanted && inFlight === 0 && !done) search();
        });
    };

    const move = (by) => {
      state.selected = Math.max(0, Math.min(count() - 1, state.selected + by));
      state.moved = true;
      // Near the end of what the index was asked for: ask for more.
      const { matches, asked } = state.answer;
      if (!emptyQuery() && matches.length >= asked && state.selected + listRows() >= asked) search();
      draw();
    };
    const toggleMark = () => {
      const row = rowAt(state.selected);
      if (!multi || !row) return;
      if (state.marked.has(row.key)) state.marked.delete(row.key);
      else state.marked.set(row.key, row.text);
    };
    // The query goes to the index first: its workers search while the prompt is drawn.
    const edit = (chars, cursor) => {
      state.chars = chars;
      state.cursor = cursor;
      state.moved = false;
      state.selected = 0;
      state.top = 0;
      search();
      if (!emptyQuery()) draw();
    };

    const onKey = (key) => {
      const { chars, cursor } = state;
      switch (key.name) {
        case 'text': {
          const typed = Array.from(key.text);
          edit([...chars.slice(0, cursor), ...typed, ...chars.slice(cursor)], cursor + typed.length);
          return;
        }
        case 'backspace':
          if (cursor > 0) edit([...chars.slice(0, cursor - 1), ...chars.slice(cursor)], cursor - 1);
          return;
        case 'delete':
          if (cursor < chars.length) edit([...chars.slice(0, cursor), ...chars.slice(cursor + 1)], cursor);
          return;
        case 'delete-word': {
          const before = chars.slice(0, cursor).join('').replace(/\S*\s*$/u, '');
          const kept = Array.from(before);
          edit([...kept, ...chars.slice(cursor)], kept.length);
          return;
        }
        case 'clear':
          edit(chars.slice(cursor), 0);
          return;
        case 'kill-line':
          edit(chars.slice(0, cursor), cursor);
          return;
        case 'left':
          state.cursor = Math.max(0, cursor - 1);
          draw();
          return;
        case 'right':
          state.cursor = Math.min(chars.length, cursor + 1);
          draw();
          return;
        case 'home':
          state.cursor = 0;
          draw();
          return;
        case 'end':
          state.cursor = chars.length;
          draw();
          return;
        case 'up':
          move(-1);
          return;
        case 'down':
          move(1);
          return;
        case 'page-up':
          move(-listRows());
          return;
        case 'page-down':
          move(listRows());
          return;
        case 'tab':
          if (!multi) return;
          toggleMark();
          move(1);
          return;
        case 'shift-tab':
          if (!multi) return;
          toggleMark();
          move(-1);
          return;
        case 'enter': {
          if (multi && state.marked.size > 0) {
            finish({ code: 0, query: query(), choices: [...state.marked.values()] });
            return;
          }
          const row = rowAt(state.selected);
          if (row) finish({ code: 0, query: query(), choices: [row.text] });
          return;
        }
        case 'escape':
        case 'cancel':
          finish({ code: 130 });
          return;
        default:
      }
    };

    terminal.onData((chunk) => {
      for (const key of decodeKeys(chunk)) {
        if (done) return;
        onKey(key);
      }
    });
    terminal.onResize(() => {
      draw();
      if (!emptyQuery()) search();
    });

    state.loaded = index.len();
    draw();
    if (!emptyQuery()) search();
    let first = true;
    load(({ loaded }) => {
      state.loaded = loaded;
      if (!emptyQuery()) {
        if (inFlight > 0) refreshWanted = true;
        else search();
      }
      // The first lines are drawn at once, later progress at most every few ms.
      if (first) draw();
      else drawSoon();
      first = false;
    }).then(() => {
      state.loading = false;
      draw();
    }, (error) => finish({ code: 2, error }));
  });
}

module.exports = { runPicker, COUNT_LIMIT };
