'use strict';
// TrovekIndex.matchFileAsync: one query over an open regular file's lines, as an index
// that took them as given would answer it, without an index. Its agreement with the
// index on many files and block sizes is the core's test (FileFilter); here, what the
// script sees: the answer's shape and the arguments it refuses.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { TrovekIndex } = require('..');

function withFile(text, body) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trovek-match-file-'));
  const file = path.join(dir, 'lines.txt');
  fs.writeFileSync(file, text);
  const fd = fs.openSync(file, 'r');
  return Promise.resolve()
    .then(() => body(fd, dir))
    .finally(() => {
      fs.closeSync(fd);
      fs.rmSync(dir, { recursive: true, force: true });
    });
}

describe('TrovekIndex.matchFileAsync', () => {
  it('is on the class, not listed, and leaves the prototype as it was', () => {
    assert.equal(typeof TrovekIndex.matchFileAsync, 'function');
    assert.deepEqual(Object.keys(TrovekIndex), []);
    assert.equal(TrovekIndex.prototype.matchFileAsync, undefined);
  });

  it('answers as an index of the same lines, with the line count and the lines holding a byte', async () => {
    const text = 'src/fb.js\r\nfoo_bar\n\nfb\nlib/x/fooBar.ts\nfb';
    await withFile(text, async (fd) => {
      const index = new TrovekIndex();
      await index.addLinesAsync(Buffer.from(text), { asGiven: true, end: true, source: 'lines' });
      for (const [query, limit, options] of [['fb', 10, undefined], ['fb', 2, { scheme: 'path' }], ['fb !src', 10, { syntax: 'extended' }], ['zz', 5, {}]]) {
        const answer = await TrovekIndex.matchFileAsync(fd, query, limit, options, { source: 'lines', holding: '/' });
        assert.deepEqual(answer.matches, await index.queryAsync(query, limit, options), query);
        assert.equal(answer.lines, 6);
        assert.deepEqual([...answer.holding], [1, 0, 0, 0, 1, 0]);
      }
      const plain = await TrovekIndex.matchFileAsync(fd, 'fb', 1);
      assert.deepEqual(Object.keys(plain), ['matches', 'lines']);
      assert.equal(plain.matches[0].source, 'unknown');
    });
  });

  it('refuses what is not an open regular file, and options it does not know', async () => {
    await withFile('fb\n', async (fd, dir) => {
      const dirFd = fs.openSync(dir, 'r');
      try {
        const cases = [
          [[dirFd, 'fb', 1], /regular file/],
          [[fd, 'fb', 1, undefined, { sorce: 'x' }], /no file option `sorce`/],
          [[fd, 'fb', 1, undefined, { holding: '//' }], /one byte/],
          [[fd, 'fb', 1, undefined, { source: 3 }], /must be a string/],
          [[fd, 'fb', 1, undefined, 'x'], /must be an object/],
          [[fd, 'fb', 1, { tipos: 1 }], /tipos/],
          [[fd, 'fb', 1, { signal: new AbortController().signal }], /no `signal`/],
        ];
        for (const [args, message] of cases) {
          assert.throws(() => TrovekIndex.matchFileAsync(...args), (error) => error.code === 'InvalidArg' && message.test(error.message), String(message));
        }
      } finally {
        fs.closeSync(dirFd);
      }
    });
  });

  it('rejects when the file cannot be read', async () => {
    await withFile('fb\n', async (fd, dir) => {
      const writeOnly = fs.openSync(path.join(dir, 'lines.txt'), 'a');
      try {
        await assert.rejects(TrovekIndex.matchFileAsync(writeOnly, 'fb', 1), /cannot read the file/);
      } finally {
        fs.closeSync(writeOnly);
      }
    });
  });
});
