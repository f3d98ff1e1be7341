'use strict';
// A host-agnostic check of the add-on, for runtimes whose test runners differ from node's:
// loading, adding, querying, the documented errors, and indexes dropped with tasks pending.
// Run it as a plain script (`node test/hosts/smoke.js`, `bun test/hosts/smoke.js`,
// `deno run -A test/hosts/smoke.js`); it prints one line per check and exits non-zero on
// any failure.
const assert = require('node:assert/strict');
const path = require('node:path');

const checks = [];
const check = (name, fn) => checks.push({ name, fn });

const trovek = require(path.join(__dirname, '..', '..'));
const { TrovekIndex } = trovek;

// Whatever the host offers to force a collection, if anything.
function collect() {
  if (typeof globalThis.gc === 'function') globalThis.gc();
  else if (typeof globalThis.Bun?.gc === 'function') globalThis.Bun.gc(true);
}

check('the module exports the three classes', () => {
  assert.deepEqual(Object.keys(trovek).sort(), ['AddCandidatesTask', 'QueryTask', 'TrovekIndex']);
  assert.deepEqual(Object.keys(TrovekIndex.prototype), ['addCandidatesAsync', 'len', 'queryAsync']);
  for (const Task of [trovek.QueryTask, trovek.AddCandidatesTask]) {
    assert.throws(() => new Task(), { message: 'Class contains no `constructor`, can not new it!' });
  }
});

check('candidates are trimmed, deduplicated and counted', async () => {
  const index = new TrovekIndex();
  assert.equal(index.len(), 0);
  assert.equal(await index.addCandidatesAsync([{ text: '  Foo\t' }, { text: 'foo', source: 's' }, { text: 'FOO ' }]), 1);
  assert.equal(await index.addCandidatesAsync([]), 0);
  assert.equal(index.len(), 1);
  assert.deepEqual(await index.queryAsync('foo', 5), [{ text: 'Foo', source: 'unknown', score: 56, exact: false }]);
});

check('the worked example ranks fb, foo_bar, fooBar and drops buffer', async () => {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(['fb', 'fooBar', 'foo_bar', 'buffer'].map((text) => ({ text })));
  assert.deepEqual(await index.queryAsync('fb', 10), [
    { text: 'fb', source: 'unknown', score: 52, exact: true },
    { text: 'foo_bar', source: 'unknown', score: 41, exact: false },
    { text: 'fooBar', source: 'unknown', score: 38, exact: false },
  ]);
  assert.equal((await index.queryAsync('fb', 2)).length, 2);
  assert.deepEqual(await index.queryAsync(' \t', 10), []);
  assert.deepEqual(await index.queryAsync('fb', 0), []);
});

check('Unicode keys: sigma, sharp s, astral characters', async () => {
  const index = new TrovekIndex();
  const texts = ['ΟΔΟΣ', 'οδοσ', 'straße', 'STRASSE', '😀 smile'];
  assert.equal(await index.addCandidatesAsync(texts.map((text) => ({ text }))), 5);
  assert.equal((await index.queryAsync('😀', 1))[0].text, '😀 smile');
});

check('argument errors throw at once with their codes', () => {
  const index = new TrovekIndex();
  const cases = [
    [() => index.addCandidatesAsync({}), 'ArrayExpected', 'Failed to get Array length'],
    [() => index.addCandidatesAsync([{ source: 'x' }]), 'InvalidArg', 'Missing field `text`'],
    [() => index.addCandidatesAsync([{ text: 1 }]), 'StringExpected', /on CandidateInput\.text$/],
    [() => index.addCandidatesAsync([{ text: 'x', source: null }]), 'StringExpected', /on CandidateInput\.source$/],
    [() => index.queryAsync(5, 1), 'StringExpected', /Number 5/],
    // Deno's napi_get_value_uint32 converts any value instead of refusing non-numbers.
    ...(globalThis.Deno ? [] : [[() => index.queryAsync('x'), 'NumberExpected', /Undefined/]]),
  ];
  for (const [call, code, message] of cases) {
    let returned;
    assert.throws(() => { returned = call(); }, (error) => {
      assert.ok(error instanceof Error);
      assert.equal(error.code, code);
      if (typeof message === 'string') assert.equal(error.message, message);
      else assert.match(error.message, message);
      return true;
    });
    assert.equal(returned, undefined);
  }
  assert.equal(index.len(), 0);
});

check('an over-long query rejects; the index goes on answering', async () => {
  const index = new TrovekIndex();
  await index.addCandidatesAsync([{ text: 'a'.repeat(3275) }]);
  await assert.rejects(index.queryAsync('a'.repeat(3276), 1), {
    code: 'GenericFailure', message: 'needle too long and could overflow the u16 score: 3276 > 3275',
  });
  assert.equal((await index.queryAsync('a'.repeat(3275), 1))[0].exact, true);
});

check('indexes dropped with tasks pending settle every promise', async () => {
  const pending = [];
  for (let round = 0; round < 20; round += 1) {
    (() => {
      const index = new TrovekIndex();
      pending.push(index.addCandidatesAsync(Array.from({ length: 100 }, (_, i) => ({ text: `t${round}_${i}` }))));
      pending.push(index.queryAsync(`t${round}`, 3).then((m) => m.length));
    })();
    collect();
  }
  const results = await Promise.all(pending);
  for (let i = 0; i < results.length; i += 2) assert.equal(results[i], 100);
  for (let i = 1; i < results.length; i += 2) assert.ok(results[i] >= 0 && results[i] <= 3);
});

check('many queries in flight on one index', async () => {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(Array.from({ length: 5000 }, (_, i) => ({ text: `item_${i}` })));
  const answers = await Promise.all(Array.from({ length: 200 }, (_, i) => index.queryAsync(`item_${i}`, 1)));
  answers.forEach((matches, i) => assert.deepEqual([matches[0].text, matches[0].exact], [`item_${i}`, true]));
});

(async () => {
  let passed = 0;
  let failed = 0;
  for (const { name, fn } of checks) {
    try {
      await fn();
      passed += 1;
      console.log(`ok - ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`not ok - ${name}\n  ${String(error?.stack ?? error).split('\n').join('\n  ')}`);
    }
  }
  console.log(`smoke: ${passed} passed, ${failed} failed`);
  if (failed > 0) process.exitCode = 1;
})();
