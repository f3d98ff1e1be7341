'use strict';
// Load that a busy editor might put on the add-on, bounded in count: several indexes with
// thousands of additions and queries in flight at once, indexes dropped and collected while
// their tasks are pending, and a few huge inputs. Every promise must settle, and the counts
// and lengths must add up at the end.
//
// Under the sanitizers (TROVEK_SANITIZE=1) or an emulator (TROVEK_STRESS_SCALE, a factor)
// the counts are scaled down: the checks are the same.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

const sanitized = process.env.TROVEK_SANITIZE === '1';
const scale = Number(process.env.TROVEK_STRESS_SCALE) || (sanitized ? 0.1 : 1);
const count = (n) => Math.max(1, Math.round(n * scale));
const gc = () => { if (global.gc) global.gc(); };

// Deterministic pseudo-random numbers, so a failure can be replayed.
function random(seed) {
  let x = seed >>> 0 || 1;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x / 4294967296;
  };
}

const WORDS = ['index', 'query', 'Buffer', 'read_file', 'fooBar', 'src/lib', 'parse-json', 'Ωmega',
  'straße', 'HTTPServer', 'x', 'get_value', 'TrovekIndex', 'node_modules/.bin', 'ΟΔΟΣ'];

// Each match is a plain object of known shape, ordered by descending score.
function assertWellFormed(matches, limit, known) {
  assert.ok(Array.isArray(matches));
  assert.ok(matches.length <= limit);
  let previous = 65535;
  for (const m of matches) {
    assert.deepEqual(Object.keys(m), ['text', 'source', 'score', 'exact']);
    assert.ok(Number.isInteger(m.score) && m.score >= 0 && m.score <= previous, `${m.score} after ${previous}`);
    previous = m.score;
    if (known) assert.ok(known.has(m.text.toLowerCase()), `unknown text ${m.text}`);
  }
}

test('thousands of interleaved additions and queries on several indexes, none awaited', async () => {
  const next = random(8);
  const indexes = Array.from({ length: 6 }, () => ({
    index: new TrovekIndex(), keys: new Set(), additions: [], queries: [],
  }));
  const operations = count(20000);
  for (let op = 0; op < operations; op += 1) {
    const target = indexes[Math.floor(next() * indexes.length)];
    if (next() < 0.5) {
      // A small batch; some texts repeat across batches and within one, in another case.
      const batch = [];
      const size = 1 + Math.floor(next() * 8);
      for (let i = 0; i < size; i += 1) {
        const word = WORDS[Math.floor(next() * WORDS.length)];
        const text = `${word}${Math.floor(next() * 400)}`;
        batch.push({ text: next() < 0.2 ? ` ${text.toUpperCase()}\t` : text, source: `op${op}` });
      }
      for (const { text } of batch) target.keys.add(text.trim().toLowerCase());
      target.additions.push(target.index.addCandidatesAsync(batch));
    } else {
      const word = WORDS[Math.floor(next() * WORDS.length)];
      const query = word.slice(0, 1 + Math.floor(next() * word.length));
      const limit = Math.floor(next() * 20);
      target.queries.push(target.index.queryAsync(query, limit).then((m) => [m, limit]));
    }
  }
  for (const t of indexes) {
    const added = await Promise.all(t.additions);
    // Batches race, so which batch adds a repeated key varies; the total does not.
    assert.equal(added.reduce((a, b) => a + b, 0), t.keys.size);
    assert.equal(t.index.len(), t.keys.size);
    for (const [matches, limit] of await Promise.all(t.queries)) assertWellFormed(matches, limit, t.keys);
  }
});

test('indexes dropped and collected while their tasks are pending still settle every promise', async () => {
  const settled = [];
  const expected = [];
  for (let round = 0; round < count(80); round += 1) {
    // Only the promises survive this block: the index itself becomes garbage at once.
    (() => {
      const index = new TrovekIndex();
      const texts = Array.from({ length: 200 }, (_, i) => `dropped${round}_${i}`);
      for (let b = 0; b < 10; b += 1) {
        settled.push(index.addCandidatesAsync(texts.slice(b * 20, b * 20 + 20).map((text) => ({ text }))));
        expected.push(20);
        settled.push(index.queryAsync(`dropped${round}`, 5).then((m) => { assertWellFormed(m, 5); return 'query'; }));
        expected.push('query');
      }
    })();
    gc();
  }
  gc();
  assert.deepEqual(await Promise.all(settled), expected);
  gc();
});

test('huge inputs: a 10 MB candidate, a 3275-byte query over 100k candidates, a million-candidate batch', async (t) => {
  await t.test('a 10 MB candidate is stored, found and answered', async () => {
    const index = new TrovekIndex();
    const big = `${'ab'.repeat(5 * 1024 * 1024 - 8)}needle${'c'.repeat(4)}`;
    assert.equal(big.length, 10 * 1024 * 1024 - 6);
    assert.equal(await index.addCandidatesAsync([{ text: big }, { text: 'needle' }]), 2);
    const matches = await index.queryAsync('needle', 5);
    assert.deepEqual(matches.map((m) => [m.text.length, m.exact]), [[6, true], [big.length, false]]);
    assert.equal(matches[1].text, big);
    // The same text in capitals is the same key.
    assert.equal(await index.addCandidatesAsync([{ text: big.toUpperCase() }]), 0);
  });

  await t.test('a 3275-byte query against 100k candidates', async () => {
    const index = new TrovekIndex();
    const n = count(100000);
    const needle = 'abcdefghij'.repeat(328).slice(0, 3275);
    const batch = Array.from({ length: n }, (_, i) => ({ text: `candidate_${i}_${'abcdefghij'.slice(0, i % 10)}` }));
    // A few long enough to be scored: one holds the needle, one the needle with a byte changed.
    batch.push({ text: needle }, { text: `x${needle}` }, { text: `${needle.slice(0, 1000)}Z${needle.slice(1001)}` });
    assert.equal(await index.addCandidatesAsync(batch), n + 3);
    const matches = await index.queryAsync(needle, 10);
    assertWellFormed(matches, 10);
    assert.deepEqual(matches.map((m) => m.text.length), [3275, 3276]);
    assert.equal(matches[0].exact, true);
    await assert.rejects(index.queryAsync(`${needle}k`, 10), { code: 'GenericFailure' });
  });

  await t.test('a batch of one million candidates', async () => {
    const index = new TrovekIndex();
    const n = count(1000000);
    const batch = new Array(n);
    for (let i = 0; i < n; i += 1) batch[i] = { text: `item${i}`, source: i % 2 ? 'odd' : 'even' };
    // Queries race the addition: they see none or all of the batch, never part of it.
    const early = index.queryAsync('item99', 3);
    const added = index.addCandidatesAsync(batch);
    const racing = index.queryAsync('item1', 5);
    assert.equal(await added, n);
    assert.equal(index.len(), n);
    for (const matches of [await early, await racing]) assertWellFormed(matches, 5);
    const exact = await index.queryAsync(`item${n - 1}`, 1);
    assert.deepEqual(exact, [{ text: `item${n - 1}`, source: (n - 1) % 2 ? 'odd' : 'even', score: exact[0].score, exact: true }]);
    assert.equal(await index.addCandidatesAsync(batch.slice(0, 1000)), 0);
    assert.equal(index.len(), n);
  });
});

test('textsAt beside a large write answers on every turn with texts that write or the one before published', async () => {
  const base = Array.from({ length: count(200_000) }, (_, i) => `held_${i}`);
  const added = Array.from({ length: count(600_000) }, (_, i) => `added_${i}`);
  const writes = [
    { name: 'addCandidatesAsync', run: (index) => index.addCandidatesAsync(added.map((text) => ({ text }))), after: [...base, ...added] },
    { name: 'addLinesAsync', run: (index) => index.addLinesAsync(Buffer.from(`${added.join('\n')}\n`)), after: [...base, ...added] },
    // Every 7th: past 1/256 of the store, so the removal compacts it too.
    { name: 'removeCandidatesAsync', run: (index) => index.removeCandidatesAsync(base.filter((_, i) => i % 7 === 3)),
      after: base.filter((_, i) => i % 7 !== 3) },
  ];
  for (const { name, run, after } of writes) {
    const index = new TrovekIndex();
    await index.addCandidatesAsync(base.map((text) => ({ text })));
    let settled = false;
    const writing = run(index).finally(() => { settled = true; });
    let whilePending = 0;
    for (let turn = 0; ; turn += 1) {
      const pending = !settled;
      const counted = index.len();
      // The head, and a window across the end of what len() counted.
      const reads = [[0, 3], [Math.max(0, counted - 2), 5]].map(([start, n]) => [start, n, index.textsAt(start, n)]);
      const recounted = index.len();
      // Each read is one publication's texts, one with a count between the two len() calls.
      for (const [start, n, texts] of reads) {
        const lo = Math.min(counted, recounted);
        const hi = Math.max(counted, recounted);
        const from = [base, after].filter((state) => state.length >= lo && state.length <= hi);
        assert.ok(from.some((state) => JSON.stringify(state.slice(start, start + n)) === JSON.stringify(texts)),
          `${name}, turn ${turn}: textsAt(${start}, ${n}) gave ${JSON.stringify(texts)} between len() ${counted} and ${recounted}`);
      }
      if (pending) whilePending += 1;
      if (!pending) break;
      await new Promise((resolve) => setImmediate(resolve));
    }
    await writing;
    assert.ok(whilePending >= 1, name);
    assert.equal(index.len(), after.length, name);
    assert.deepEqual(index.textsAt(after.length - 3, 10), after.slice(-3), name);
  }
});
