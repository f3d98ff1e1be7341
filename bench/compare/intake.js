'use strict';
// trovek's intake of a whole corpus in one batch: end to end (until the promise
// resolves) and the script-thread part (the call converting every candidate, until it
// returns its promise); and memory per candidate against fuzzy-native, each measured
// in a fresh process.
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { PEERS } = require('./peers');
const { nowMs, median, settle } = require('./measure');

const probeScript = path.join(__dirname, 'probe-memory.js');

async function timeTrovekIntake(TrovekIndex, lines, reps) {
  const candidates = lines.map((text) => ({ text }));
  const endToEnd = [];
  const scriptThread = [];
  let added = 0;
  for (let rep = 0; rep < reps; rep++) {
    settle();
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

function probeMemory(id, corpusName) {
  const label = PEERS[id].label;
  const child = spawnSync(process.execPath, ['--expose-gc', probeScript, id, corpusName], { encoding: 'utf8' });
  if (child.status !== 0) {
    return { id, label, status: 'skipped', reason: (child.stderr || child.error?.message || 'failed').trim().split('\n')[0] };
  }
  const probe = JSON.parse(child.stdout.trim().split('\n').pop());
  return {
    id,
    label,
    status: 'ok',
    ...probe,
    rssPerCandidate: probe.rssBytes / probe.stored,
    heapExternalPerCandidate: probe.heapExternalBytes / probe.stored,
  };
}

async function measureIntake({ TrovekIndex }, corpusName, lines, { reps }) {
  const trovek = await timeTrovekIntake(TrovekIndex, lines, reps);
  const memory = ['trovek', 'fuzzy-native'].map((id) => probeMemory(id, corpusName));
  return { corpus: corpusName, lines: lines.length, reps, trovek, memory };
}

module.exports = { measureIntake, timeTrovekIntake };
