'use strict';
// Answers are built whatever the texts' sizes. The host bounds a string it makes from UTF-8
// by its length limit in bytes (2^29 - 24 here), though that limit counts UTF-16 units, so
// a long text of non-ASCII characters must come back by another way; and texts that are
// each returnable must stay so together. These take a few gigabytes, so they run only
// when TROVEK_HUGE_TESTS=1 asks for them (the adversarial runner's long form does), alone,
// and not under the sanitizers.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

const MAX_UNITS = 2 ** 29 - 24;
const skip = process.env.TROVEK_HUGE_TESTS !== '1' ? 'set TROVEK_HUGE_TESTS=1 to run (needs about 3 GB)' :
  process.env.TROVEK_SANITIZE ? 'under the sanitizers' : false;

async function answerHolds(candidates, query, expected) {
  const index = new TrovekIndex();
  assert.equal(await index.addCandidatesAsync(candidates.map((text) => ({ text }))), candidates.length);
  const matches = await index.queryAsync(query, 10);
  const lengths = (texts) => texts.map((text) => text.length).sort((a, b) => a - b);
  assert.deepEqual(lengths(matches.map((m) => m.text)), lengths(expected));
  for (const match of matches) assert.ok(expected.includes(match.text));
}

test('a text longer in UTF-8 than the host makes from UTF-8 comes back, with the others', { skip }, async () => {
  const long = '\u20ac'.repeat(Math.ceil(MAX_UNITS / 3) + 1000); // 3 bytes each
  await answerHolds([long, '\u20ac short'], '\u20ac\u20ac', [long]);
  await answerHolds([long, '\u20ac short'], '\u20ac', [long, '\u20ac short']);
});

test('texts returnable alone are returnable together', { skip }, async () => {
  const nearMax = `ab${'a'.repeat(MAX_UNITS - 64)}`;
  const underMiB = 'ab'.repeat((1 << 19) - 8);
  await answerHolds([underMiB, nearMax, 'a b'], 'ab', [underMiB, nearMax, 'a b']);
});
