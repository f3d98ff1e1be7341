'use strict';
// A body that fails while it holds the write lock poisons its index for good once it has
// changed the store; a failure before that rejects only its call. Only a build compiled
// with TROVEK_FAULT_INJECTION can fail on purpose (candidates with the fault texts throw,
// fail the store's growth or hold the body inside the addition, and a text to remove holds
// the removal's); this test builds one in
// build-fault/ unless TROVEK_FAULT_ADDON_PATH names one, and checks that the normal build
// ignores them.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { TrovekIndex } = require('..');

const FAULT_TEXT = '\u0001trovek-injected-fault\u0001';
const GROWTH_FAULT_TEXT = '\u0001trovek-injected-growth-fault\u0001';
const STALL_PREFIX = '\u0001trovek-injected-stall\u0001';
const root = path.resolve(__dirname, '..');

function faultAddon() {
  if (process.env.TROVEK_FAULT_ADDON_PATH) return { file: path.resolve(process.env.TROVEK_FAULT_ADDON_PATH) };
  const dir = path.join(root, 'build-fault');
  const jobs = String(os.availableParallelism?.() ?? os.cpus().length);
  const steps = [
    ['cmake', ['-S', root, '-B', dir, '-DCMAKE_BUILD_TYPE=Release', '-DTROVEK_BUILD_TESTS=OFF',
      '-DTROVEK_BUILD_BENCH=OFF', '-DCMAKE_CXX_FLAGS=-DTROVEK_FAULT_INJECTION']],
    ['cmake', ['--build', dir, '--target', 'trovek_addon', '--parallel', jobs]],
  ];
  for (const [cmd, args] of steps) {
    const run = spawnSync(cmd, args, { cwd: root, encoding: 'utf8' });
    if (run.error || run.status !== 0) return { skip: `could not build the fault-injection add-on: ${run.error?.message ?? run.stderr}` };
  }
  return { file: path.join(dir, 'Release', 'trovek.node') };
}

let built;
const loadFaultAddon = () => (built ??= faultAddon());

test('the normal build stores the fault texts like any other text', async () => {
  const index = new TrovekIndex();
  const texts = [FAULT_TEXT, GROWTH_FAULT_TEXT, `${STALL_PREFIX}${path.join(os.tmpdir(), 'never')}`];
  assert.equal(await index.addCandidatesAsync(texts.map((text) => ({ text }))), 3);
  assert.equal(index.len(), 3);
});

test('a failure inside the addition body poisons only its index', { timeout: 600_000 }, async (t) => {
  const addon = loadFaultAddon();
  if (addon.skip) return t.skip(addon.skip);
  const { TrovekIndex: FaultyIndex } = require(addon.file);

  const index = new FaultyIndex();
  const healthy = new FaultyIndex();
  await index.addCandidatesAsync([{ text: 'before' }]);
  await healthy.addCandidatesAsync([{ text: 'before' }]);

  await assert.rejects(index.addCandidatesAsync([{ text: 'kept' }, { text: FAULT_TEXT }, { text: 'lost' }]), (error) => {
    assert.ok(error instanceof Error);
    assert.deepEqual([error.code, error.message], ['GenericFailure', 'injected fault while adding candidates']);
    return true;
  });

  const poisoned = { code: 'GenericFailure', message: 'trovek index lock poisoned' };
  await assert.rejects(index.addCandidatesAsync([{ text: 'after' }]), poisoned);
  await assert.rejects(index.addCandidatesAsync([]), poisoned);
  await assert.rejects(index.queryAsync('before', 10), poisoned);
  assert.equal(index.len(), 0);
  // No lock is taken for these, so they answer even now.
  assert.deepEqual(await index.queryAsync('   ', 10), []);
  assert.deepEqual(await index.queryAsync('before', 0), []);
  // The mark stays.
  await assert.rejects(index.queryAsync('kept', 10), poisoned);

  assert.equal(await healthy.addCandidatesAsync([{ text: 'after' }]), 1);
  assert.deepEqual((await healthy.queryAsync('before', 10)).map((m) => m.text), ['before']);

  // A batch large enough to be prepared by several workers fails and poisons the same way.
  const large = new FaultyIndex();
  const batch = Array.from({ length: 100_000 }, (_, i) => ({ text: `candidate${i}` }));
  batch[77_777] = { text: FAULT_TEXT };
  await assert.rejects(large.addCandidatesAsync(batch), { code: 'GenericFailure', message: 'injected fault while adding candidates' });
  await assert.rejects(large.queryAsync('candidate', 10), poisoned);
  assert.equal(large.len(), 0);
});

test('a failure while lines are added poisons the index the same way', { timeout: 600_000 }, async (t) => {
  const addon = loadFaultAddon();
  if (addon.skip) return t.skip(addon.skip);
  const { TrovekIndex: FaultyIndex } = require(addon.file);
  const poisoned = { code: 'GenericFailure', message: 'trovek index lock poisoned' };
  const injected = { code: 'GenericFailure', message: 'injected fault while adding candidates' };
  for (const asGiven of [true, false]) {
    // Past several workers' slices, and as the line that an ending call closes.
    const lines = Array.from({ length: 200_000 }, (_, i) => `line${i}`);
    lines[150_000] = FAULT_TEXT;
    const large = new FaultyIndex();
    await assert.rejects(large.addLinesAsync(Buffer.from(lines.join('\n')), { asGiven }), injected);
    await assert.rejects(large.addLinesAsync(Buffer.from('more\n'), { asGiven }), poisoned);
    await assert.rejects(large.queryAsync('line', 10), poisoned);
    assert.equal(large.len(), 0);
    assert.deepEqual(large.textsAt(0, 10), []);
    const last = new FaultyIndex();
    await last.addLinesAsync(Buffer.from(`kept\n${FAULT_TEXT}`), { asGiven });
    await assert.rejects(last.addLinesAsync(null, { asGiven, end: true }), injected);
    await assert.rejects(last.queryAsync('kept', 10), poisoned);
  }
});

test('a growth that fails before anything is appended rejects only its call', { timeout: 600_000 }, async (t) => {
  const addon = loadFaultAddon();
  if (addon.skip) return t.skip(addon.skip);
  const { TrovekIndex: FaultyIndex } = require(addon.file);
  const index = new FaultyIndex();
  await index.addCandidatesAsync([{ text: 'before', source: 's' }]);
  const large = Array.from({ length: 100_000 }, (_, i) => ({ text: `candidate${i}` }));
  large[50_000] = { text: GROWTH_FAULT_TEXT };
  // The one-worker body, the same fault first in its batch, and the body split between workers.
  for (const batch of [[{ text: 'a' }, { text: GROWTH_FAULT_TEXT }], [{ text: FAULT_TEXT }, { text: 'b' }], large]) {
    await assert.rejects(index.addCandidatesAsync(batch), (error) => {
      assert.equal(error.code, 'GenericFailure');
      assert.match(error.message, /^(std::bad_alloc|injected fault while adding candidates)$/);
      return true;
    });
    assert.equal(index.len(), 1);
    assert.deepEqual(await index.queryAsync('before', 10), [{ text: 'before', source: 's', score: 116, exact: true }]);
  }
  assert.equal(await index.addCandidatesAsync([{ text: 'after' }, { text: 'before' }]), 1);
  assert.deepEqual((await index.queryAsync('e', 10)).map((m) => m.text), ['before', 'after']);
});

test('len() and textsAt answer at once while a write holds the index', { timeout: 600_000 }, async (t) => {
  const addon = loadFaultAddon();
  if (addon.skip) return t.skip(addon.skip);
  const { TrovekIndex: FaultyIndex } = require(addon.file);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-stall-'));
  // Each write holds the write lock at its stall text until the release file exists, which
  // only this thread writes: until then both read the index as the last write left it.
  const writes = [
    { name: 'addCandidatesAsync', write: (index, stall) => index.addCandidatesAsync([{ text: 'a' }, { text: stall }, { text: 'b' }]),
      answer: 3, after: (stall) => ['before', 'other', 'a', stall, 'b'] },
    { name: 'addLinesAsync', write: (index, stall) => index.addLinesAsync(Buffer.from(`a\n${stall}\nb\n`), {}),
      answer: 3, after: (stall) => ['before', 'other', 'a', stall, 'b'] },
    { name: 'removeCandidatesAsync', write: (index, stall) => index.removeCandidatesAsync(['before', stall, 'nope']),
      answer: 1, after: () => ['other'] },
  ];
  for (const [k, { name, write, answer, after }] of writes.entries()) {
    const index = new FaultyIndex();
    await index.addCandidatesAsync([{ text: 'before' }, { text: 'other' }]);
    const release = path.join(dir, `release${k}`);
    const stall = STALL_PREFIX + release;
    const writing = write(index, stall);
    while (!fs.existsSync(`${release}.held`)) await new Promise((resolve) => setTimeout(resolve, 1));
    assert.equal(index.len(), 2, name);
    assert.deepEqual(index.textsAt(0, 10), ['before', 'other'], name);
    assert.deepEqual(index.textsAt(1, 10), ['other'], name);
    fs.writeFileSync(release, '');
    assert.equal(await writing, answer, name);
    assert.equal(index.len(), after(stall).length, name);
    assert.deepEqual(index.textsAt(0, 10), after(stall), name);
  }
  fs.rmSync(dir, { recursive: true });
});
