'use strict';
// End to end on a sample of a real corpus: invariants that any fault in intake, the
// matcher call or the result copy would break.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { TrovekIndex } = require('..');

const corpusFile = path.resolve(__dirname, '..', '..', 'shared', 'corpus', 'identifiers.txt');
const SAMPLE = 20000;
const LIMIT = 40;

function sample() {
  const lines = fs.readFileSync(corpusFile, 'utf8').split('\n');
  return lines.slice(0, SAMPLE);
}

const asciiLower = (s) => s.replace(/[A-Z]/g, (c) => c.toLowerCase());
const bytes = (s) => Buffer.from(s, 'utf8');

// Whether the needle's bytes occur in the haystack in order, ASCII letters in either case.
function holdsInOrder(haystack, needle) {
  const h = bytes(asciiLower(haystack));
  const n = bytes(asciiLower(needle));
  let j = 0;
  for (let i = 0; i < h.length && j < n.length; i++) if (h[i] === n[j]) j++;
  return j === n.length;
}

test('queries over a corpus sample keep every invariant', { skip: !fs.existsSync(corpusFile) && `no corpus at ${corpusFile}` }, async (t) => {
  const lines = sample();
  const index = new TrovekIndex();
  const added = await index.addCandidatesAsync(lines.map((text) => ({ text, source: 'identifiers' })));

  // Insertion position of each stored text, as the intake keeps them.
  const position = new Map();
  const keys = new Set();
  for (const line of lines) {
    const text = line.trim();
    if (!text || keys.has(text.toLowerCase())) continue;
    keys.add(text.toLowerCase());
    position.set(text, position.size);
  }
  assert.equal(added, position.size);
  assert.equal(index.len(), position.size);

  const queries = ['get', 'gebi', 'usr', 'idx', 'cfg', 'handleCl', 'xml', 'a', 'to', 'qz', 'ParseStr', 'set_v'];
  for (const query of queries) {
    await t.test(query, async () => {
      const matches = await index.queryAsync(query, LIMIT);
      assert.ok(matches.length <= LIMIT);
      for (let i = 0; i < matches.length; i++) {
        const m = matches[i];
        assert.ok(position.has(m.text), `${m.text} is a stored candidate`);
        assert.equal(m.source, 'identifiers');
        assert.ok(holdsInOrder(m.text, query), `${m.text} holds ${query} in order`);
        assert.equal(m.exact, m.text === query);
        if (i > 0) {
          const prev = matches[i - 1];
          assert.ok(prev.score >= m.score, 'scores descend');
          if (prev.score === m.score) assert.ok(position.get(prev.text) < position.get(m.text), 'ties in insertion order');
        }
      }
      assert.deepEqual(await index.queryAsync(query, LIMIT), matches, 'same answer twice');
      // A shorter limit is a prefix of the longer answer.
      assert.deepEqual(await index.queryAsync(query, 7), matches.slice(0, 7));
    });
  }
});
