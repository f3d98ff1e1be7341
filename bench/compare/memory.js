'use strict';
// Memory of each engine's index, each measured in a fresh process (probe-memory.js):
// in the benchmark's own process RSS is muddied by pages that earlier engines freed
// and by native memory released late by finalizers. Probes only read memory, so a few
// run at once after all timing is done.
const { spawn } = require('node:child_process');
const path = require('node:path');

const probeScript = path.join(__dirname, 'probe-memory.js');

function probeMemory(id, corpusName) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--expose-gc', probeScript, id, corpusName], { stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => { stdout += chunk; });
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', (error) => resolve({ status: 'skipped', reason: error.message }));
    child.on('close', (code) => {
      if (code !== 0) {
        resolve({ status: 'skipped', reason: (stderr.trim().split('\n')[0]) || `probe exited with ${code}` });
        return;
      }
      const probe = JSON.parse(stdout.trim().split('\n').pop());
      resolve({
        status: 'ok',
        ...probe,
        rssPerCandidate: probe.rssBytes / probe.stored,
        heapExternalPerCandidate: probe.heapExternalBytes / probe.stored,
      });
    });
  });
}

// jobs: [{ id, corpus }] -> results in the same order.
async function probeAll(jobs, concurrency) {
  const results = new Array(jobs.length);
  let next = 0;
  async function worker() {
    while (next < jobs.length) {
      const at = next++;
      results[at] = await probeMemory(jobs[at].id, jobs[at].corpus);
    }
  }
  await Promise.all(Array.from({ length: Math.min(concurrency, jobs.length) }, worker));
  return results;
}

module.exports = { probeMemory, probeAll };
