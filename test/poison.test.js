'use strict';
// A body that fails while it holds the write lock poisons its index for good. Only a
// build compiled with TROVEK_FAULT_INJECTION can fail on purpose (a candidate with the
// fault text throws inside the addition body); this test builds one in build-fault/
// unless TROVEK_FAULT_ADDON_PATH names one, and checks that the normal build ignores it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { TrovekIndex } = require('..');

const FAULT_TEXT = '\u0001trovek-injected-fault\u0001';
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

test('the normal build stores the fault text like any other text', async () => {
  const index = new TrovekIndex();
  assert.equal(await index.addCandidatesAsync([{ text: FAULT_TEXT }]), 1);
  assert.equal(index.len(), 1);
});

test('a failure inside the addition body poisons only its index', { timeout: 600_000 }, async (t) => {
  const addon = faultAddon();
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
  const addon = faultAddon();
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
