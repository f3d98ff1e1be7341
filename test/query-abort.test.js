'use strict';
// queryAsync's `signal`: an aborted signal rejects with its reason; abort rejects a queued
// or running query at once, the work it had not done is never done, and the index answers
// as before. Each case runs on a small index (one work item) and on a large one (split
// queries that run in turns).
const test = require('node:test');
const assert = require('node:assert/strict');
const events = require('node:events');
const { TrovekIndex } = require('..');

// How many abort listeners a signal holds, on hosts whose node:events counts an
// EventTarget's (Node does); elsewhere undefined, and the listener checks pass over it.
const listenersCounted = (() => {
  try {
    const probe = new AbortController().signal;
    probe.addEventListener('abort', () => {});
    return events.getEventListeners(probe, 'abort').length === 1;
  } catch {
    return false;
  }
})();
function assertListeners(signal, count) {
  if (listenersCounted) assert.equal(events.getEventListeners(signal, 'abort').length, count);
}

function random(seed) {
  let state = seed;
  return () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) / 2 ** 32;
}

// Long texts over four letters and a long needle over the same letters: every candidate
// passes the filters and is aligned in full, so a query over many of them is long work.
function slowFixture() {
  const next = random(7);
  const word = (length) => Array.from({ length }, () => 'abcd'[Math.floor(next() * 4)]).join('');
  const bases = Array.from({ length: 64 }, () => word(480));
  const texts = Array.from({ length: 20000 }, (_, i) => ({ text: bases[i % bases.length] + i }));
  return { texts, needle: word(100), limit: 100000 };
}

let slow;
async function slowIndex() {
  if (slow === undefined) {
    const fixture = slowFixture();
    const index = new TrovekIndex();
    await index.addCandidatesAsync(fixture.texts);
    slow = { ...fixture, index, answer: await index.queryAsync(fixture.needle, fixture.limit) };
    assert.ok(slow.answer.length > 100);
  }
  return slow;
}

async function smallIndex() {
  const index = new TrovekIndex();
  await index.addCandidatesAsync(['fooBar', 'foo_bar', 'fb', 'buffer'].map((text) => ({ text })));
  return { index, needle: 'fb', limit: 10, answer: await index.queryAsync('fb', 10) };
}

const indexes = [['a small index', smallIndex], ['a split index', slowIndex]];

// Settles to ['resolved', value] or ['rejected', reason], noting the order in `order`.
function outcome(promise, name, order) {
  return promise.then((value) => { order.push(name); return ['resolved', value]; },
    (reason) => { order.push(name); return ['rejected', reason]; });
}

test('an aborted signal rejects with its reason, before work queued ahead of it', async (t) => {
  const reasons = [
    ['the default AbortError', undefined],
    ['a string', 'stale query'],
    ['an Error', new Error('typed on')],
  ];
  const { index: busy, needle, limit } = await slowIndex();
  for (const [indexName, make] of indexes) {
    const target = await make();
    for (const [reasonName, reason] of reasons) {
      await t.test(`${indexName}, ${reasonName}`, async () => {
        const controller = new AbortController();
        controller.abort(reason);
        const order = [];
        const ahead = outcome(busy.queryAsync(needle, limit), 'ahead', order);
        const aborted = await outcome(target.index.queryAsync(target.needle, target.limit,
          { signal: controller.signal }), 'aborted', order);
        assert.equal(aborted[0], 'rejected');
        assert.equal(aborted[1], controller.signal.reason);
        if (reason === undefined) assert.equal(aborted[1].name, 'AbortError');
        await ahead;
        assert.deepEqual(order, ['aborted', 'ahead']);
      });
    }
  }
});

test('abort rejects a queued query at once; the queries around it answer as ever', async (t) => {
  const { index: busy, needle, limit, answer: busyAnswer } = await slowIndex();
  for (const [indexName, make] of indexes) {
    await t.test(indexName, async () => {
      const target = await make();
      const order = [];
      const before = Array.from({ length: 6 }, (_, k) => outcome(busy.queryAsync(needle, limit), `before${k}`, order));
      const controller = new AbortController();
      const aborted = outcome(target.index.queryAsync(target.needle, target.limit, { signal: controller.signal }),
        'aborted', order);
      const after = outcome(target.index.queryAsync(target.needle, target.limit), 'after', order);
      controller.abort();
      assert.deepEqual(await aborted, ['rejected', controller.signal.reason]);
      assert.equal(order[0], 'aborted');
      for (const settled of await Promise.all(before)) assert.deepEqual(settled, ['resolved', busyAnswer]);
      assert.deepEqual(await after, ['resolved', target.answer]);
      assertListeners(controller.signal, 0);
    });
  }
});

test('abort rejects a running query; the index answers as before', async (t) => {
  const { index, needle, limit, answer, texts } = await slowIndex();
  // A typed-on query after the aborted one reads whatever record it left, if any.
  const longer = needle + 'a';
  const fresh = new TrovekIndex();
  await fresh.addCandidatesAsync(texts);
  const longerAnswer = await fresh.queryAsync(longer, limit);
  // Aborted at different points of the work (which takes far longer): just started,
  // after a turn or two.
  for (const delay of [0, 5, 20]) {
    await t.test(`after ${delay} ms`, async () => {
      const controller = new AbortController();
      const running = index.queryAsync(needle, limit, { signal: controller.signal });
      await new Promise((resolve) => setTimeout(resolve, delay));
      controller.abort();
      await assert.rejects(running, (reason) => reason === controller.signal.reason);
      assert.deepEqual(await index.queryAsync(longer, limit), longerAnswer);
      assert.deepEqual(await index.queryAsync(needle, limit), answer);
    });
  }
});

test('a query that ends first resolves, and its signal keeps no listener', async (t) => {
  for (const [indexName, make] of indexes) {
    await t.test(indexName, async () => {
      const target = await make();
      const controller = new AbortController();
      const answer = await target.index.queryAsync(target.needle, target.limit, { signal: controller.signal });
      assert.deepEqual(answer, target.answer);
      assertListeners(controller.signal, 0);
      controller.abort();  // nothing left to reject
      assert.deepEqual(await target.index.queryAsync(target.needle, target.limit), target.answer);
    });
  }
});

test('one signal aborts every query it was given', async () => {
  const small = await smallIndex();
  const large = await slowIndex();
  const controller = new AbortController();
  const queries = [small, large, small, large].map(({ index, needle, limit }) =>
    index.queryAsync(needle, limit, { signal: controller.signal }));
  assertListeners(controller.signal, queries.length);
  controller.abort('all stale');
  for (const query of queries) await assert.rejects(query, (reason) => reason === 'all stale');
  assertListeners(controller.signal, 0);
});

test('a signal made by AbortSignal.any works as any other', { skip: typeof AbortSignal.any !== 'function' }, async () => {
  const { index, needle, limit } = await slowIndex();
  const controller = new AbortController();
  const signal = AbortSignal.any([controller.signal]);
  const running = index.queryAsync(needle, limit, { signal });
  controller.abort('from the source');
  await assert.rejects(running, (reason) => reason === 'from the source');
});
