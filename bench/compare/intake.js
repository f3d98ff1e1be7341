'use strict';
// trovek's intake of a whole corpus in one batch: end to end (until the promise
// resolves) and the script-thread part (the call converting every candidate, until it
// returns its promise). Its memory per candidate, against fuzzy-native's, comes from
// the fresh-process probes of memory.js.
const { nowMs, median, settleAsync } = require('./measure');

async function timeTrovekIntake(TrovekIndex, lines, reps) {
  const candidates = lines.map((text) => ({ text }));
  const endToEnd = [];
  const scriptThread = [];
  let added = 0;
  for (let rep = 0; rep < reps; rep++) {
    await settleAsync();
    const index = new TrovekIndex();
    const start = nowMs();
    const promise = index.addCandidatesAsync(candidates);
    const returned = nowMs();
    added = await promise;
    const done = nowMs();
    scriptThread.push(returned - start);
    endToEnd.push(done - start);
  }
  return { endToEndMs: median(endToEnd), scriptThreadMs: median(scriptThread), added };
}

async function measureIntake({ TrovekIndex }, corpusName, lines, { reps }) {
  const trovek = await timeTrovekIntake(TrovekIndex, lines, reps);
  return { corpus: corpusName, lines: lines.length, reps, trovek };
}

module.exports = { measureIntake, timeTrovekIntake };
