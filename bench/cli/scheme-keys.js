'use strict';
// Typing chains key by key on each scheme, as the picker asks them (top 50, ties by
// index, every keystroke refined by the one before), straight on the index without the
// terminal: which scheme's engine time the picker's keystroke carries.
// Usage: node bench/cli/scheme-keys.js FILE [schemes, default path,smart,default]
// Prints per scheme median/p90/p99/max over 3 rounds, and the last round's chains.

process.env.UV_THREADPOOL_SIZE = process.env.UV_THREADPOOL_SIZE || '6';
const path = require('node:path');
const { performance } = require('node:perf_hooks');
const { openInputs, loadLines } = require(path.join(__dirname, '..', '..', 'lib', 'cli', 'input'));
const { TrovekIndex } = require(path.join(__dirname, '..', '..'));

const QUERIES = ['srcutilindex', 'apimodel', 'handlertest', 'testutil', 'configjson', 'routerts'];
const ROUNDS = 3;
const LIMIT = 50;

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function main() {
  const [file, schemeList = 'path,smart,default'] = process.argv.slice(2);
  if (!file) throw new Error('usage: scheme-keys.js FILE [schemes]');
  const index = new TrovekIndex();
  await loadLines(index, openInputs([file]), () => {}, { searchTables: true });
  const schemes = schemeList.split(',');
  const times = Object.fromEntries(schemes.map((s) => [s, []]));
  const chains = Object.fromEntries(schemes.map((s) => [s, []]));
  for (let round = 0; round < ROUNDS; round++) {
    for (const scheme of schemes) {
      const options = scheme === 'default' ? undefined : { scheme, tiebreak: 'index' };
      for (const query of QUERIES) {
        await index.queryAsync(`zzqx${round}`, LIMIT, options); // no record to refine from
        const chain = [];
        for (let i = 1; i <= query.length; i++) {
          const start = performance.now();
          await index.queryAsync(query.slice(0, i), LIMIT, options);
          chain.push(performance.now() - start);
        }
        times[scheme].push(...chain);
        if (round === ROUNDS - 1) chains[scheme].push(`${query}: ${chain.map((t) => t.toFixed(0)).join(',')}`);
      }
    }
  }
  for (const scheme of schemes) {
    const t = times[scheme];
    console.log(`${scheme.padEnd(8)} keys ${t.length} median ${percentile(t, 50).toFixed(1)} p90 ${percentile(t, 90).toFixed(1)} ` +
      `p99 ${percentile(t, 99).toFixed(1)} max ${Math.max(...t).toFixed(1)} ms`);
  }
  for (const scheme of schemes) console.log(`${scheme}\n  ${chains[scheme].join('\n  ')}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(2);
});
