'use strict';
// The interactive picker: candidates keep loading while the user types, every
// keystroke asks the index again, and only the newest query's answer is shown
// (an older answer that arrives late is dropped).

const { performance } = require('node:perf_hooks');
const { decodeKeys } = require('./keys');
const { renderScreen, matchRows } = require('./screen');

// Redraws for loading progress are batched to one per this many ms.
const PROGRESS_REDRAW_MS = 30;

// index:    a TrovekIndex (or anything with queryAsync)
// load:     (onBatch) => promise; fills the index and reports `{ loaded }`
// terminal: { size, write, onData, onResize, close } (see terminal.js)
// Resolves with { code: 0, choice } on Enter, { code: 130 } on Esc or Ctrl-C,
// and { code: 2, error } when loading fails.
function runPicker({ index, load, terminal, now = () => performance.now() }) {
  return new Promise((resolve) => {
    const state = {
      query: '',
      matchedQuery: '',
      matches: [],
      selected: 0,
      loaded: 0,
      loading: true,
      latencyMs: undefined,
      error: undefined,
    };
    let newest = 0; // sequence number of the newest query sent
    let inFlight = 0;
    let refreshWanted = false; // new candidates arrived while a query ran
    let drawTimer = null;
    let done = false;

    const draw = () => {
      if (done) return;
      clearTimeout(drawTimer);
      drawTimer = null;
      terminal.write(renderScreen(state, terminal.size()));
    };
    const drawSoon = () => {
      if (!drawTimer && !done) drawTimer = setTimeout(draw, PROGRESS_REDRAW_MS);
    };
    const finish = (result) => {
      if (done) return;
      done = true;
      clearTimeout(drawTimer);
      terminal.close();
      resolve(result);
    };

    const search = () => {
      const sequence = ++newest;
      const query = state.query;
      const started = now();
      refreshWanted = false;
      inFlight++;
      index.queryAsync(query, matchRows(terminal.size().rows))
        .then((matches) => {
          if (sequence !== newest) return;
          const previous = state.matches[state.selected];
          // While only the candidates changed, the cursor stays on its line.
          const kept = query === state.matchedQuery && previous
            ? matches.findIndex((match) => match.text === previous.text) : -1;
          state.matches = matches;
          state.matchedQuery = query;
          state.selected = Math.max(0, kept);
          state.latencyMs = now() - started;
          state.error = undefined;
          draw();
        }, (error) => {
          if (sequence !== newest) return;
          state.error = error.message;
          draw();
        })
        .finally(() => {
          inFlight--;
          if (refreshWanted && inFlight === 0 && !done) search();
        });
    };

    const onKey = (key) => {
      switch (key.name) {
        case 'text':
          state.query += key.text;
          break;
        case 'backspace':
          state.query = Array.from(state.query).slice(0, -1).join('');
          break;
        case 'delete-word':
          state.query = state.query.replace(/\S*\s*$/u, '');
          break;
        case 'clear':
          state.query = '';
          break;
        case 'up':
          state.selected = Math.max(0, state.selected - 1);
          draw();
          return;
        case 'down':
          state.selected = Math.max(0, Math.min(state.matches.length - 1, state.selected + 1));
          draw();
          return;
        case 'enter':
          if (state.matches.length > 0) finish({ code: 0, choice: state.matches[state.selected].text });
          return;
        case 'escape':
        case 'cancel':
          finish({ code: 130 });
          return;
        default:
          return;
      }
      draw();
      search();
    };

    terminal.onData((chunk) => {
      for (const key of decodeKeys(chunk)) {
        if (done) return;
        onKey(key);
      }
    });
    terminal.onResize(() => {
      draw();
      search();
    });

    draw();
    load(({ loaded }) => {
      state.loaded = loaded;
      if (inFlight > 0) refreshWanted = true;
      else if (state.query.trim() !== '') search();
      drawSoon();
    }).then(() => {
      state.loading = false;
      draw();
    }, (error) => finish({ code: 2, error }));
  });
}

module.exports = { runPicker };
