'use strict';
// Hostile script values in every argument of the three methods: proxies, throwing getters,
// cyclic objects, holes, re-entrant calls from inside a conversion, odd numbers. Each call
// either works, throws at once (an Error with a status name as its code, or the script's
// own exception passed through), or rejects cleanly; none crashes, and a failed call
// leaves the index as it was.
const test = require('node:test');
const assert = require('node:assert/strict');
const { TrovekIndex } = require('..');

const STATUS_NAMES = new Set([
  'Ok', 'InvalidArg', 'ObjectExpected', 'StringExpected', 'NameExpected', 'FunctionExpected',
  'NumberExpected', 'BooleanExpected', 'ArrayExpected', 'GenericFailure', 'PendingException',
  'Cancelled', 'EscapeCalledTwice', 'HandleScopeMismatch', 'CallbackScopeMismatch', 'QueueFull',
  'Closing', 'BigintExpected', 'DateExpected', 'ArrayBufferExpected',
  'DetachableArraybufferExpected', 'WouldDeadlock', 'NoExternalBuffersAllowed', 'Unknown',
]);

const cyclic = { name: 'loop' };
cyclic.self = cyclic;
const throwingGetter = () => ({ get text() { throw new RangeError('text getter'); } });
const throwingJson = { toJSON() { throw new EvalError('toJSON'); } };
const trapAll = new Proxy({}, {
  get() { throw new URIError('proxy get'); },
  has() { throw new URIError('proxy has'); },
  ownKeys() { throw new URIError('proxy ownKeys'); },
  getOwnPropertyDescriptor() { throw new URIError('proxy descriptor'); },
});

// A fresh index holding two known candidates, and how to tell it is untouched.
async function seeded() {
  const index = new TrovekIndex();
  assert.equal(await index.addCandidatesAsync([{ text: 'alpha', source: 'seed' }, { text: 'beta' }]), 2);
  return index;
}
async function assertUnchanged(index) {
  assert.equal(index.len(), 2);
  const all = await index.queryAsync('a', 100);
  assert.deepEqual(all.map((m) => m.text).sort(), ['alpha', 'beta']);
}

// The call throws at once and returns no promise. `expect` is a code from the status
// table, or the constructor of the script exception that must come through unchanged.
function assertThrowsNow(call, expect) {
  let returned;
  assert.throws(() => { returned = call(); }, (error) => {
    assert.ok(error instanceof Error, `not an Error: ${String(error)}`);
    if (typeof expect === 'string') {
      assert.equal(error.code, expect, error.message);
      assert.ok(STATUS_NAMES.has(error.code));
      assert.equal(typeof error.message, 'string');
    } else {
      assert.equal(error.constructor, expect, `${error.name}: ${error.message}`);
    }
    return true;
  });
  assert.equal(returned, undefined);
}

const hostileBatches = [
  ['a proxy around an array is not an array', new Proxy([{ text: 'x' }], {}), 'ArrayExpected'],
  ['an array-like object', { length: 1, 0: { text: 'x' } }, 'ArrayExpected'],
  ['a typed array', new Uint8Array([1, 2]), 'ArrayExpected'],
  ['a Set', new Set([{ text: 'x' }]), 'ArrayExpected'],
  ['a cyclic object', cyclic, 'ArrayExpected'],
  ['a symbol', Symbol('batch'), 'ArrayExpected'],
  ['a bigint', 2n ** 64n, 'ArrayExpected'],
  ['NaN', NaN, 'ArrayExpected'],
  ['null', null, 'ArrayExpected'],
  ['false', false, 'ArrayExpected'],
  ['-1', -1, 'ArrayExpected'],
  ['2^32', 2 ** 32, 'ArrayExpected'],
  ['a string with a lone surrogate', '\ud800', 'ArrayExpected'],
  // A hole reads as undefined: no candidate, refused with a code like any other bad element.
  ['a hole', [{ text: 'good' }, , { text: 'after' }], 'InvalidArg'], // eslint-disable-line no-sparse-arrays
  ['a huge sparse array', new Array(2 ** 32 - 1), 'InvalidArg'],
  ['an undefined element', [undefined], 'InvalidArg'],
  ['a null element', [null], 'InvalidArg'],
  ['an element whose index getter throws',
    Object.defineProperty([{ text: 'good' }, {}], 1, { get() { throw new SyntaxError('index getter'); } }),
    SyntaxError],
  ['an element whose text getter throws', [{ text: 'good' }, throwingGetter()], RangeError],
  ['an element that is a throwing proxy', [trapAll], URIError],
  ['a proxy element whose source trap throws',
    [new Proxy({ text: 'x' }, { get: (t, k) => { if (k === 'source') throw new TypeError('source trap'); return t[k]; } })],
    TypeError],
  // A value whose description fails is still refused for its type, with its code.
  ['a cyclic text', [{ text: cyclic }], 'StringExpected'],
  ['a cyclic source', [{ text: 'x', source: cyclic }], 'StringExpected'],
  ['a source whose toJSON throws', [{ text: 'x', source: throwingJson }], 'StringExpected'],
  ['a symbol source', [{ text: 'x', source: Symbol('s') }], 'StringExpected'],
  ['a bigint source', [{ text: 'x', source: 1n }], 'StringExpected'],
  ['a NaN text', [{ text: NaN }], 'StringExpected'],
  ['a negative text', [{ text: -1 }], 'StringExpected'],
  ['a 2^32 text', [{ text: 2 ** 32 }], 'StringExpected'],
  ['a false text', [{ text: false }], 'StringExpected'],
  ['a 2^32 source', [{ text: 'x', source: 2 ** 32 }], 'StringExpected'],
  ['a boolean source', [{ text: 'x', source: true }], 'StringExpected'],
  ['a negative zero text', [{ text: -0 }], 'StringExpected'],
  ['a Date text', [{ text: new Date(0) }], 'StringExpected'],
  ['a proxy text', [{ text: new Proxy({}, {}) }], 'StringExpected'],
  ['a throwing proxy text', [{ text: trapAll }], 'StringExpected'],
  ['a text whose getters throw while it is described', [{ text: { get inner() { throw new RangeError('inner'); } } }], 'StringExpected'],
  ['a text array with holes', [{ text: [1, , 3] }], 'StringExpected'], // eslint-disable-line no-sparse-arrays
  ['a good batch ending in a bad element', [...Array.from({ length: 5000 }, (_, i) => ({ text: `c${i}` })), { text: 1 }],
    'StringExpected'],
];

test('hostile batches throw at once and add nothing', async (t) => {
  for (const [name, batch, expect] of hostileBatches) {
    await t.test(name, async () => {
      const index = await seeded();
      assertThrowsNow(() => index.addCandidatesAsync(batch), expect);
      await assertUnchanged(index);
    });
  }
});

test('an element that is no object is refused with its index', async () => {
  const index = await seeded();
  const cases = [
    [[null], 0, 'Null'],
    [[{ text: 'a' }, undefined], 1, 'Undefined'],
    [[{ text: 'a' }, { text: 'b' }, , { text: 'c' }], 2, 'Undefined'], // eslint-disable-line no-sparse-arrays
    [[...Array.from({ length: 9000 }, (_, i) => ({ text: `c${i}` })), null], 9000, 'Null'],
  ];
  for (const [batch, at, type] of cases) {
    assert.throws(() => index.addCandidatesAsync(batch),
      { code: 'InvalidArg', message: `Expected a candidate object with index \`${at}\`, got \`${type}\`` });
  }
  await assertUnchanged(index);
});

test('unusual but valid candidates are taken as their property reads say', async (t) => {
  const cases = [
    ['an inherited text', [Object.create({ text: 'inherited' })], ['inherited']],
    ['a null-prototype object', [Object.assign(Object.create(null), { text: 'bare', source: 's' })], ['bare']],
    ['a proxy element', [new Proxy({}, { get: (t, k) => (k === 'text' ? 'proxied' : undefined) })], ['proxied']],
    ['a frozen batch of frozen objects', Object.freeze([Object.freeze({ text: 'frozen' })]), ['frozen']],
    ['a function with a text property', [Object.assign(() => {}, { text: 'callable' })], ['callable']],
    ['an array subclass', Object.assign(new (class extends Array {})(), { 0: { text: 'sub' } }), ['sub']],
    ['symbol keys are ignored', [{ [Symbol('text')]: 'no', text: 'yes' }], ['yes']],
    ['lone surrogates and NUL in the source', [{ text: 'odd', source: '\ud800\u0000\udfff' }], ['odd']],
  ];
  for (const [name, batch, texts] of cases) {
    await t.test(name, async () => {
      const index = new TrovekIndex();
      assert.equal(await index.addCandidatesAsync(batch), texts.length);
      assert.equal(index.len(), texts.length);
      for (const text of texts) {
        const [match] = await index.queryAsync(text, 1);
        assert.equal(match.text, text);
        assert.equal(match.exact, true);
      }
    });
  }
  await t.test('a source with lone surrogates comes back with U+FFFD in their place', async () => {
    const index = new TrovekIndex();
    await index.addCandidatesAsync([{ text: 'odd', source: '\ud800\u0000\udfff' }]);
    assert.equal((await index.queryAsync('odd', 1))[0].source, '\ufffd\u0000\ufffd');
  });
});

test('getters that act on the index or the batch while it is converted', async (t) => {
  await t.test('a getter that shrinks the batch ends the conversion on the missing element', async () => {
    const index = await seeded();
    const batch = [{ get text() { batch.length = 1; return 'first'; } }, { text: 'second' }];
    assertThrowsNow(() => index.addCandidatesAsync(batch), 'InvalidArg');
    await assertUnchanged(index);
  });
  await t.test('a getter that grows the batch: the length read at the start counts', async () => {
    const index = new TrovekIndex();
    const batch = [{ get text() { batch.push({ text: 'late' }); return 'early'; } }];
    assert.equal(await index.addCandidatesAsync(batch), 1);
    assert.deepEqual((await index.queryAsync('late', 5)), []);
  });
  await t.test('a getter that adds to the same index re-entrantly', async () => {
    const index = new TrovekIndex();
    let inner;
    const batch = [{ get text() { inner = index.addCandidatesAsync([{ text: 'inner' }]); return 'outer'; } }];
    const outer = index.addCandidatesAsync(batch);
    assert.deepEqual([await inner, await outer], [1, 1]);
    assert.equal(index.len(), 2);
  });
  await t.test('a getter whose re-entrant call fails, caught, leaves the outer call alone', async () => {
    const index = new TrovekIndex();
    const batch = [{
      get text() {
        assert.throws(() => index.addCandidatesAsync([{ text: 5 }]), { code: 'StringExpected' });
        assert.throws(() => index.queryAsync(Symbol('q'), 1), { code: 'StringExpected' });
        return 'survivor';
      },
    }];
    assert.equal(await index.addCandidatesAsync(batch), 1);
    assert.equal(index.len(), 1);
  });
  await t.test('a getter that queries and collects garbage mid-conversion', async () => {
    const index = await seeded();
    let pending;
    const batch = Array.from({ length: 200 }, (_, i) => ({
      get text() {
        if (i % 50 === 0) {
          pending = index.queryAsync('alpha', 10);
          if (global.gc) global.gc();
          // Allocate enough to move things around in the script heap.
          Array.from({ length: 2000 }, (_, k) => ({ k, s: `filler ${k}` }));
        }
        return `gc${i}`;
      },
    }));
    assert.equal(await index.addCandidatesAsync(batch), 200);
    assert.equal((await pending)[0].text, 'alpha');
    assert.equal(index.len(), 202);
  });
  await t.test('a text getter read once per element', async () => {
    const index = new TrovekIndex();
    let reads = 0;
    await index.addCandidatesAsync([{ get text() { reads += 1; return `read${reads}`; } }]);
    assert.equal(reads, 1);
    assert.equal((await index.queryAsync('read1', 1))[0].text, 'read1');
  });
});

const hostileQueries = [
  ['a symbol', Symbol('q'), 'StringExpected'],
  ['a bigint', 12345678901234567890n, 'StringExpected'],
  ['NaN', NaN, 'StringExpected'],
  ['negative zero', -0, 'StringExpected'],
  ['2^32', 2 ** 32, 'StringExpected'],
  ['false', false, 'StringExpected'],
  ['a String object', new String('alpha'), 'StringExpected'],
  ['an array with holes', ['a', , 'b'], 'StringExpected'], // eslint-disable-line no-sparse-arrays
  ['a function', function query() {}, 'StringExpected'],
  ['a proxy', new Proxy({ q: 1 }, {}), 'StringExpected'],
  ['a throwing proxy', trapAll, 'StringExpected'],
  ['a cyclic object', cyclic, 'StringExpected'],
  ['an object whose toJSON throws', throwingJson, 'StringExpected'],
  ['an object whose getter throws', throwingGetter(), 'StringExpected'],
  ['a revoked proxy', (() => { const { proxy, revoke } = Proxy.revocable({}, {}); revoke(); return proxy; })(), 'StringExpected'],
  ['an object holding a BigInt', { n: 1n }, 'StringExpected'],
  ['a 2 M-element array', new Array(2_000_000).fill(1), 'StringExpected'],
];

test('hostile queries throw at once; the limit is not even read', async (t) => {
  for (const [name, query, expect] of hostileQueries) {
    await t.test(name, async () => {
      const index = await seeded();
      let limitRead = false;
      const limit = { valueOf() { limitRead = true; return 1; } };
      assertThrowsNow(() => index.queryAsync(query, 10), expect);
      assertThrowsNow(() => index.queryAsync(query, limit), expect);
      assert.equal(limitRead, false);
      await assertUnchanged(index);
    });
  }
});

test('hostile limits: non-numbers throw, numbers wrap to 32 bits', async (t) => {
  const thrown = [
    ['a Number object', new Number(5)],
    ['an object with valueOf', { valueOf: () => 5 }],
    ['a proxy', new Proxy({}, {})],
    ['a throwing proxy', trapAll],
    ['a cyclic object', cyclic],
    ['an array', [5]],
    ['a Date', new Date(5)],
    ['a huge bigint', 2n ** 100n],
  ];
  for (const [name, limit] of thrown) {
    await t.test(name, async () => {
      const index = await seeded();
      assertThrowsNow(() => index.queryAsync('a', limit), 'NumberExpected');
      await assertUnchanged(index);
    });
  }
  // napi_get_value_uint32: the low 32 bits of the integer part; non-finite numbers give 0.
  const wrapped = [
    [-0, 0], [-Infinity, 0], [2 ** 32, 0], [2 ** 32 + 1, 1], [2 ** 53, 0], [-(2 ** 32) + 1, 1],
    [Number.MIN_VALUE, 0], [1.999, 1], [4294967295.5, 2], [-2, 2],
  ];
  for (const [limit, count] of wrapped) {
    await t.test(`limit ${Object.is(limit, -0) ? '-0' : limit} answers ${count}`, async () => {
      const index = await seeded();
      assert.equal((await index.queryAsync('a', limit)).length, count);
    });
  }
});

test('hostile query strings are answered or refused cleanly', async (t) => {
  const index = await seeded();
  await index.addCandidatesAsync([{ text: 'nul\u0000byte' }, { text: 'sur\ufffdrogate' }]);
  const cases = [
    ['a lone high surrogate matches U+FFFD', 'sur\ud800', ['sur\ufffdrogate']],
    ['a lone low surrogate matches U+FFFD', '\udc00rog', ['sur\ufffdrogate']],
    ['a NUL byte is an ordinary byte', '\u0000b', ['nul\u0000byte']],
    // Scoring pads a short haystack's last block with 0x00; a match must still hold every
    // query byte in order, and the padding is none of the text's.
    ['two NULs do not match a text that holds one', '\u0000\u0000', []],
    ['two NULs with a typo match a text that holds one', '\u0000\u0000', ['nul\u0000byte'], { typos: 1 }],
    ['white space around NUL keeps the NUL', ' \u0000 ', ['nul\u0000byte']],
  ];
  for (const [name, query, texts, options] of cases) {
    await t.test(name, async () => {
      assert.deepEqual((await index.queryAsync(query, 10, options)).map((m) => m.text), texts);
    });
  }
  await t.test('a 10 MB query is refused with the needle bound', async () => {
    await assert.rejects(index.queryAsync('q'.repeat(10 * 1024 * 1024), 1), (error) => {
      assert.equal(error.code, 'GenericFailure');
      assert.match(error.message, /^needle too long and could overflow the u16 score: 10485760 > 3275$/);
      return true;
    });
    assert.equal(index.len(), 4);
  });
});

test('hostile receivers are refused before anything is read', async (t) => {
  const index = await seeded();
  const receivers = [
    ['a proxy around an index', new Proxy(index, {})],
    ['an object inheriting from an index', Object.create(index)],
    ['null', null],
    ['a number', 42],
    ['the prototype', TrovekIndex.prototype],
  ];
  const calls = [
    ['len', []],
    ['addCandidatesAsync', [[{ text: 'never' }]]],
    ['queryAsync', ['a', 10]],
  ];
  // Node's V8 refuses a foreign receiver itself ("Illegal invocation"); hosts that leave the
  // check to the add-on get its unwrap error.
  const refused = (error) => error instanceof TypeError ||
    (error.code === 'InvalidArg' && error.message === 'Failed to unwrap exclusive reference of `TrovekIndex` type from napi value');
  for (const [name, receiver] of receivers) {
    await t.test(name, async () => {
      for (const [method, args] of calls) {
        let returned;
        assert.throws(() => { returned = TrovekIndex.prototype[method].apply(receiver, args); }, refused, method);
        assert.equal(returned, undefined);
      }
      await assertUnchanged(index);
    });
  }
});
