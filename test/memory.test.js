'use strict';
// The host's collector is told what each index's store holds: an index whose script object
// is a few bytes but whose store holds megabytes is collected in step with those megabytes,
// without a forced collection and without any script garbage to prompt one.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

test('dropped indexes are collected in step with the memory their stores hold', async () => {
  let collected = 0;
  const registry = new FinalizationRegistry(() => { collected += 1; });
  // One text shared by every index: 16 MB in each store, next to nothing on the script heap.
  const text = 'x'.repeat(16 << 20);
  const count = 40;
  for (let i = 0; i < count; i += 1) {
    const index = new TrovekIndex();
    registry.register(index, i);
    assert.equal(await index.addCandidatesAsync([{ text }]), 1);
  }
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
  // Unreported, 640 MB of stores leave the collector idle and every index alive.
  assert.ok(collected >= count / 2, `only ${collected} of ${count} indexes were collected`);
});
