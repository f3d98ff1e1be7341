'use strict';
// index.d.ts checked by the TypeScript compiler, resolved the way users
// resolve it: `from 'trovek'` through package.json's "exports" (the test
// files sit inside this package, so the name refers to it).
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const typesDir = path.join(__dirname, 'types');
const skip = process.env.TROVEK_SANITIZE === '1' && 'the typings are checked by the plain test run';

function tsc(project) {
  const compiler = require.resolve('typescript/bin/tsc', { paths: [root] });
  const result = spawnSync(process.execPath, [compiler, '-p', path.join(typesDir, project), '--pretty', 'false'],
    { cwd: root, encoding: 'utf8' });
  if (result.error) throw result.error;
  return { status: result.status, output: result.stdout + result.stderr };
}

describe('index.d.ts', { skip }, () => {
  it('is shipped where package.json says', () => {
    const pkg = require('../package.json');
    assert.equal(pkg.types, './index.d.ts');
    assert.equal(pkg.exports['.'].types, './index.d.ts');
    assert.ok(fs.existsSync(path.join(root, 'index.d.ts')), 'index.d.ts is missing');
  });

  it('accepts correct usage (CommonJS and ESM)', () => {
    const { status, output } = tsc('tsconfig.json');
    assert.equal(output, '');
    assert.equal(status, 0);
  });

  it('refuses each misuse, on exactly the lines marked as errors', () => {
    const file = path.join(typesDir, 'bad.ts');
    const expected = fs.readFileSync(file, 'utf8').split('\n')
      .flatMap((line, i) => (/\S.*\/\/ error$/.test(line) ? [i + 1] : []));
    assert.ok(expected.length >= 5);
    const { status, output } = tsc('tsconfig.bad.json');
    assert.notEqual(status, 0);
    const errors = [...output.matchAll(/bad\.ts\((\d+),\d+\): error TS\d+/g)].map((m) => Number(m[1]));
    assert.deepEqual([...new Set(errors)], expected, output);
    // Nothing but the marked lines: no failure to find the module or its types.
    assert.doesNotMatch(output, /TS2307|TS7016/);
  });
});
