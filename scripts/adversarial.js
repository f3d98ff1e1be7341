#!/usr/bin/env node
'use strict';
// The adversarial suite: trovek against hostile scripts, in rounds drawn from one seed.
//   replay      queries racing additions on one index answer as a serial oracle does for
//               some prefix of the batches, the one they ran after, and textsAt gives the
//               texts of the batches done or of those and the one running
//   hostile     random hostile values in every argument of every method: each call answers,
//               throws an Error with a status code, or passes a getter's own exception
//               through; the index stays as it was
//   workers     workers that load the add-on and are terminated mid-work leave the
//               process, and the indexes of the main thread, sound
//   growth      additions whose growth fails (the fault build) reject alone; the index
//               then answers as if they were never made
//   memory      dropped indexes are collected in step with their stores, unforced
// Usage: node scripts/adversarial.js [--long] [--seed=N] [part ...]. `.ci/run` runs the
// short form; --long runs more and larger rounds, and the gigabyte-sized string tests.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const root = path.resolve(__dirname, '..');
const args = process.argv.slice(2);
const long = args.includes('--long');
const seed = Number(args.find((a) => a.startsWith('--seed='))?.split('=')[1] ?? 26);
const asked = args.filter((a) => !a.startsWith('--'));
const scale = long ? 10 : 1;

function random(start) {
  let state = start >>> 0;
  const next = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  next.int = (n) => Math.floor(next() * n);
  next.pick = (list) => list[next.int(list.length)];
  return next;
}

const STATUS_NAMES = new Set(['Ok', 'InvalidArg', 'ObjectExpected', 'StringExpected', 'NameExpected',
  'FunctionExpected', 'NumberExpected', 'BooleanExpected', 'ArrayExpected', 'GenericFailure', 'PendingException',
  'Cancelled', 'EscapeCalledTwice', 'HandleScopeMismatch', 'CallbackScopeMismatch', 'QueueFull', 'Closing',
  'BigintExpected', 'DateExpected', 'ArrayBufferExpected', 'DetachableArraybufferExpected', 'WouldDeadlock',
  'NoExternalBuffersAllowed', 'Unknown']);

const SYLLABLES = ['get', 'Set', 'item', '_id', 'Value', 'map', 'Fb', 'foo', 'bar', 'x', '2', 'é', '😀', '/', ' '];
const word = (next) => Array.from({ length: 1 + next.int(4) }, () => next.pick(SYLLABLES)).join('') + next.int(100);
const QUERIES = ['g', 'gi', 'fb', 'setv', 'item_id', 'mapx2', 'Fb', 'foo', 'zzz', ' fb ', 'é', '😀', 'g/i', 'x2'];

const parts = {
  async replay(next) {
    const { TrovekIndex } = require(root);
    for (let round = 0; round < 3 * scale; round += 1) {
      const batches = Array.from({ length: 6 }, () =>
        Array.from({ length: 200 + next.int(3000) }, () => ({ text: word(next), source: next.pick(['a', 'b']) })));
      // The oracle: the answer to every query after each prefix of the batches, one at a time.
      const oracle = [];
      const oracleTexts = [];
      const serial = new TrovekIndex();
      for (let k = 0; k <= batches.length; k += 1) {
        if (k > 0) await serial.addCandidatesAsync(batches[k - 1]);
        oracle.push(await Promise.all(QUERIES.map((q) => serial.queryAsync(q, 20).then(JSON.stringify))));
        oracleTexts.push(JSON.stringify(serial.textsAt(0, 2 ** 32 - 1)));
      }
      // The batches go in one after another while queries race them: each query sees the
      // batches done before it was asked, and at most the one still running when it answers.
      const index = new TrovekIndex();
      let completed = 0;
      const adding = (async () => {
        for (const batch of batches) {
          await index.addCandidatesAsync(batch);
          completed += 1;
        }
      })();
      const checks = [];
      for (let i = 0; i < 40; i += 1) {
        const q = next.int(QUERIES.length);
        const before = completed;
        checks.push(index.queryAsync(QUERIES[q], 20).then((answer) => {
          const text = JSON.stringify(answer);
          const last = Math.min(batches.length, completed + 1);
          let seen = false;
          for (let k = before; k <= last && !seen; k += 1) seen = oracle[k][q] === text;
          assert.ok(seen, `round ${round}: "${QUERIES[q]}" answered as no prefix from ${before} to ${last}`);
        }));
        // textsAt answers at once with the texts of the batches done, or of the one running too.
        const texts = JSON.stringify(index.textsAt(0, 2 ** 32 - 1));
        const settledNow = completed;
        assert.ok(oracleTexts.slice(settledNow, settledNow + 2).includes(texts),
          `round ${round}: textsAt gave the texts of no prefix from ${settledNow} to ${settledNow + 1}`);
        await new Promise((resolve) => setImmediate(resolve));
      }
      await Promise.all([adding, ...checks]);
      assert.equal(index.len(), serial.len());
      for (let q = 0; q < QUERIES.length; q += 1) {
        assert.equal(JSON.stringify(await index.queryAsync(QUERIES[q], 20)), oracle[batches.length][q]);
      }
    }
    return 'queries and textsAt racing additions answered as a prefix of the batches';
  },

  async hostile(next) {
    const { TrovekIndex } = require(root);
    const cyclic = {};
    cyclic.self = cyclic;
    const revoked = Proxy.revocable({}, {});
    revoked.revoke();
    const thrown = new Error('own');
    const values = [undefined, null, true, 0, -0, NaN, 2 ** 32, -1, 1n, Symbol('s'), '', ' ', 'fb', '\ud800', 'x'.repeat(5000),
      {}, [], cyclic, [cyclic], { text: 1n }, revoked.proxy, new Proxy({}, { get() { throw thrown; } }),
      { get text() { throw thrown; } }, { text: 'ok' }, { text: 'ok', source: null },
      [{ text: 'a' }, , null], // eslint-disable-line no-sparse-arrays
      new Array(2_000_000).fill(1), () => {}, new Date(0), Object(1), { toJSON() { throw thrown; } },
      { valueOf() { throw thrown; } }];
    const index = new TrovekIndex();
    await index.addCandidatesAsync([{ text: 'alpha' }, { text: 'fb' }]);
    const settled = [];
    let calls = 0;
    for (let i = 0; i < 2000 * scale; i += 1) {
      const method = next.pick(['addCandidatesAsync', 'queryAsync', 'len', 'queryAsync3', 'textsAt']);
      const a = next.pick(values);
      const b = next.pick(values);
      const batch = next() < 0.5 ? a : [{ text: 'z' }, a, { text: 'y' }];
      calls += 1;
      try {
        let result;
        if (method === 'addCandidatesAsync') result = index.addCandidatesAsync(next() < 0.2 ? [] : batch);
        else if (method === 'queryAsync') result = index.queryAsync(a, b);
        else if (method === 'queryAsync3') result = index.queryAsync('fb', 5, a);
        else if (method === 'textsAt') assert.ok(Array.isArray(index.textsAt(a, b)));
        else result = index.len.call(next() < 0.5 ? index : a);
        if (result instanceof Promise) {
          settled.push(result.then(() => 0, (e) => assert.ok(STATUS_NAMES.has(e.code), String(e))));
        }
      } catch (error) {
        if (error === thrown) continue; // a getter's or trap's own exception, passed through
        assert.ok(error instanceof Error, String(error));
        assert.ok(STATUS_NAMES.has(error.code) || error instanceof TypeError, `${error.message} (${error.code})`);
        assert.ok(error.message.length < 1000, `a message of ${error.message.length} characters: ${error.message.slice(0, 120)}`);
      }
    }
    await Promise.all(settled);
    assert.ok(index.len() >= 2);
    return `${calls} hostile calls answered, threw with a code or passed the script's own exception`;
  },

  async workers(next) {
    const rounds = 8 * scale;
    const code = `
      const { parentPort } = require('node:worker_threads');
      const { TrovekIndex } = require(${JSON.stringify(root)});
      const index = new TrovekIndex();
      const batch = Array.from({ length: 50000 }, (_, i) => ({ text: 'worker' + i }));
      parentPort.postMessage('loaded');
      (async () => { for (;;) { await index.addCandidatesAsync(batch); await index.queryAsync('wk', 10); } })();`;
    const { TrovekIndex } = require(root);
    const mine = new TrovekIndex();
    await mine.addCandidatesAsync([{ text: 'main thread' }]);
    for (let round = 0; round < rounds; round += 1) {
      const workers = Array.from({ length: 4 }, () => new Worker(code, { eval: true }));
      // Some are terminated while they load, the others while their tasks run.
      await Promise.all(workers.map((worker, k) => new Promise((resolve) => {
        worker.once('error', resolve);
        worker.once('exit', resolve);
        if (k % 2 === 0) setTimeout(() => worker.terminate(), next.int(20));
        else worker.once('message', () => setTimeout(() => worker.terminate(), next.int(50)));
      })));
      assert.deepEqual((await mine.queryAsync('main', 5)).map((m) => m.text), ['main thread']);
    }
    return `${rounds * 4} workers terminated while loading or working; the main thread's index answers`;
  },

  async growth(next) {
    const addonFile = process.env.TROVEK_FAULT_ADDON_PATH || path.join(root, 'build-fault', 'Release', 'trovek.node');
    let addon;
    try {
      addon = require(addonFile);
    } catch {
      return `skipped: no fault build at ${addonFile} (npm test builds one)`;
    }
    require(path.join(root, 'lib', 'native')).install(addon);
    const GROWTH = '\u0001trovek-injected-growth-fault\u0001';
    const index = new addon.TrovekIndex();
    const oracle = new addon.TrovekIndex();
    let failed = 0;
    for (let round = 0; round < 30 * scale; round += 1) {
      const batch = Array.from({ length: 1 + next.int(next() < 0.2 ? 40000 : 300) }, () => ({ text: word(next) }));
      if (next() < 0.4) {
        batch[next.int(batch.length)] = { text: GROWTH };
        await assert.rejects(index.addCandidatesAsync(batch), { code: 'GenericFailure', message: 'std::bad_alloc' });
        failed += 1;
      } else {
        assert.equal(await index.addCandidatesAsync(batch), await oracle.addCandidatesAsync(batch));
      }
      assert.equal(index.len(), oracle.len());
    }
    for (const q of QUERIES) assert.deepEqual(await index.queryAsync(q, 50), await oracle.queryAsync(q, 50));
    return `${failed} additions whose growth failed left the index as the oracle's`;
  },

  async memory() {
    const { TrovekIndex } = require(root);
    let collected = 0;
    const registry = new FinalizationRegistry(() => { collected += 1; });
    const text = 'm'.repeat(16 << 20);
    const count = 30 * scale;
    for (let i = 0; i < count; i += 1) {
      const index = new TrovekIndex();
      registry.register(index, i);
      await index.addCandidatesAsync([{ text }]);
    }
    for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
    assert.ok(collected >= count / 2, `${collected} of ${count} collected`);
    return `${collected} of ${count} dropped 16 MB indexes collected without a forced collection`;
  },
};

async function main() {
  const names = asked.length > 0 ? asked : Object.keys(parts);
  let failures = 0;
  for (const name of names) {
    if (!parts[name]) throw new Error(`unknown part ${name}; known: ${Object.keys(parts).join(', ')}`);
    const t0 = Date.now();
    try {
      const said = await parts[name](random(seed + name.length));
      console.log(`adversarial ${name}: ok, ${said} (${Date.now() - t0} ms)`);
    } catch (error) {
      failures += 1;
      console.log(`adversarial ${name}: FAILED (seed ${seed})\n${error.stack}`);
    }
  }
  if (long) {
    const huge = spawnSync(process.execPath, ['--test', path.join(root, 'test', 'huge-strings.test.js')],
      { stdio: 'inherit', env: { ...process.env, TROVEK_HUGE_TESTS: '1' } });
    if (huge.status !== 0) failures += 1;
  }
  console.log(`adversarial: ${failures === 0 ? 'clean' : `${failures} part(s) failed`} (${os.cpus().length} cores, seed ${seed})`);
  process.exit(failures === 0 ? 0 : 1);
}

main();
