'use strict';
// addCandidatesAsync reads a batch through a script packer by default and element by
// element when TROVEK_INTAKE=native. Both must be indistinguishable to the script: the
// same reads in the same order, the same stored texts and the same errors. Each scenario
// runs in a child process per path (TROVEK_INTAKE is read at load), and the logs compare.
const test = require('node:test');
const assert = require('node:assert/strict');
const { runInChild } = require('./fixtures/child-run');

const CHILD = 'TROVEK_PACKING_SCENARIOS';

// An element whose every property read is logged as `name.key`.
const logged = (log, name, target) => new Proxy(target, {
  get(t, key, receiver) {
    log.push(`${name}.${String(key)}`);
    return Reflect.get(t, key, receiver);
  },
});

// An array whose element reads are logged as `[i]`.
function loggedArray(log, elements) {
  const array = [];
  elements.forEach((element, i) => {
    Object.defineProperty(array, i, { get() { log.push(`[${i}]`); return element; }, enumerable: true });
  });
  return array;
}

// A property on a prototype (or global) for the length of one scenario; the undo puts
// back what was there.
function onPrototype(proto, key, descriptor) {
  const before = Object.getOwnPropertyDescriptor(proto, key);
  Object.defineProperty(proto, key, { ...descriptor, configurable: true });
  return () => {
    delete proto[key];
    if (before) Object.defineProperty(proto, key, before);
  };
}

const many = (count, make) => Array.from({ length: count }, (_, i) => make(i));
const thrown = new RangeError('thrown by a getter');
const cyclic = {};
cyclic.self = cyclic;
const long = 1 << 24;  // as long as a text the packer passes alone

// Short texts in the first pack, long ones after it, then wide characters and a lone
// surrogate at a text's end (which makes a pack go text by text).
const grownText = (i) => {
  if (i < 4096) return `s${i}`;
  if (i < 9000) return `${'long/'.repeat(40 + (i % 9))}${i}`;
  return `${'wide é中 '.repeat(20 + (i % 5))}${i}${i % 2 ? '\uD800' : ''}`;
};

// Each scenario: batch(log) builds the input (and may return a cleanup), `read` lists
// texts to look up afterwards. `expectLog`, when given, is the exact read sequence.
const scenarios = {
  'reads: each element once, then text, then source (only for objects)': {
    batch: (log) => loggedArray(log, [
      logged(log, 'a', { text: 'alpha', source: 's' }),
      logged(log, 'b', { text: 'beta' }),
      logged(log, 'c', { text: 'gamma', source: 's' }),
    ]),
    read: ['alpha', 'beta', 'gamma'],
    expectLog: ['[0]', 'a.text', 'a.source', '[1]', 'b.text', 'b.source', '[2]', 'c.text', 'c.source'],
  },
  'reads stop at a text that is no string': {
    batch: (log) => loggedArray(log, [logged(log, 'a', { text: 'alpha' }), logged(log, 'b', { text: 7, source: 's' }),
      logged(log, 'c', { text: 'gamma' })]),
    expectLog: ['[0]', 'a.text', 'a.source', '[1]', 'b.text'],
  },
  'reads stop at a source that is no string': {
    batch: (log) => loggedArray(log, [logged(log, 'a', { text: 'alpha', source: null }), logged(log, 'b', { text: 'b' })]),
    expectLog: ['[0]', 'a.text', 'a.source'],
  },
  'getters count their calls': {
    batch: (log) => many(3, (i) => ({
      get text() { log.push(`text ${i}`); return `t${i}`; },
      get source() { log.push(`source ${i}`); return i === 1 ? undefined : 'src'; },
    })),
    read: ['t0', 't1', 't2'],
    expectLog: ['text 0', 'source 0', 'text 1', 'source 1', 'text 2', 'source 2'],
  },
  'a hole reads the prototype': {
    batch: (log) => {
      const undo = onPrototype(Array.prototype, '1', { get() { log.push('proto[1]'); return { text: 'inherited' }; } });
      return { batch: [{ text: 'first' }, , { text: 'third' }], undo };  // eslint-disable-line no-sparse-arrays
    },
    read: ['first', 'inherited', 'third'],
    expectLog: ['proto[1]'],
  },
  'primitive elements read their wrapper, and the batch goes on after them': {
    batch: (log) => {
      const undo = onPrototype(String.prototype, 'text', {
        get() { log.push(`${typeof this} ${String(this)}`); return `from ${String(this)}`; },
      });
      return { batch: [{ text: 'before' }, 'abc', { text: 'between' }, 'def', { text: 'after' }], undo };
    },
    read: ['before', 'from abc', 'between', 'from def', 'after'],
    expectLog: ['object abc', 'object def'],
  },
  'a string element': { batch: () => [{ text: 'ok' }, 'abc'] },
  'a number element': { batch: () => [5] },
  'a boolean element': { batch: () => [true] },
  'a symbol element': { batch: () => [Symbol('s')] },
  'a bigint element': { batch: () => [10n] },
  'a null element': { batch: () => [{ text: 'ok' }, null] },
  'an undefined element': { batch: () => [{ text: 'ok' }, undefined] },
  'a function element with a text': {
    batch: () => { const f = function named() {}; f.text = 'fn'; f.source = 'fs'; return [f]; },
    read: ['fn'],
  },
  'a text getter that throws': { batch: () => [{ text: 'ok' }, { get text() { throw thrown; } }] },
  'a source getter that throws': { batch: () => [{ text: 'ok', get source() { throw thrown; } }] },
  'an index getter that throws': {
    batch: () => Object.defineProperty([{ text: 'ok' }, {}], 1, { get() { throw thrown; } }),
  },
  'a proxy whose trap throws': { batch: () => [new Proxy({}, { get() { throw thrown; } })] },
  'a missing text': { batch: () => [{ text: 'ok' }, { source: 's' }] },
  'texts of each wrong kind': {
    batch: () => [{ text: null }],
    more: [[{ text: 5 }], [{ text: true }], [{ text: {} }], [{ text: [1, 'two'] }], [{ text: function named() {} }],
      [{ text: () => {} }], [{ text: Symbol('t') }], [{ text: 3n }], [{ text: new String('boxed') }], [{ text: cyclic }],
      [{ text: { toJSON() { throw thrown; } } }]],
  },
  'sources of each wrong kind': {
    batch: () => [{ text: 'x', source: null }],
    more: [[{ text: 'x', source: 5 }], [{ text: 'x', source: {} }], [{ text: 'x', source: cyclic }],
      [{ text: 'x', source: Symbol('s') }], [{ text: 'x', source: -0 }]],
  },
  'a bad element far past the first pack': {
    batch: () => many(20000, (i) => (i === 15000 ? { text: 'bad', source: 4 } : { text: `t${i}`, source: 's' })),
  },
  'a primitive far past the first pack, then more': {
    batch: () => {
      const undo = onPrototype(Number.prototype, 'text', { get() { return `number ${this}`; } });
      return { batch: many(20000, (i) => (i === 9000 ? 42 : { text: `t${i}`, source: i % 3 ? 'odd' : undefined })), undo };
    },
    read: ['t0', 't8999', 'number 42', 't9001', 't19999'],
  },
  'a getter that shrinks the batch while a pack is under way': {
    batch: () => {
      const batch = many(10000, (i) => ({ text: `t${i}` }));
      batch[100] = { get text() { batch.length = 5000; return 'shrinker'; } };
      return batch;
    },
  },
  'a getter that adds a large batch to another index': {
    batch: (log) => [{ text: 'outer1' }, {
      get text() {
        const { TrovekIndex } = require('..');
        const inner = new TrovekIndex().addCandidatesAsync(many(5000, (i) => ({ text: `inner${i}` })));
        log.push(`inner gave a ${inner.constructor.name}`);
        return 'outer2';
      },
    }, { text: 'outer3' }],
    read: ['outer1', 'outer2', 'outer3'],
  },
  'surrogates, NUL and wide characters keep to their own text': {
    batch: () => [
      { text: 'a\uD800', source: '\uD800' }, { text: '\uDC00b', source: '\uDC00' }, { text: 'pair \uD83D\uDE00' },
      { text: 'x\uDC00\uD800y', source: '\uDC00' }, { text: '\uDBFF' }, { text: '\uDFFF' }, { text: 'nul\0inside' },
      { text: 'é中𝄞' }, { text: '\uFFFD' }, { text: 'last\uD83D', source: '\uDE00' },
    ],
    read: ['a\uFFFD', '\uFFFDb', 'pair \uD83D\uDE00', 'x\uFFFD\uFFFDy', 'nul\0inside', 'é中𝄞', '\uFFFD', 'last\uFFFD'],
  },
  'wide characters and lone surrogates within their own texts': {
    batch: () => [
      { text: 'plain' }, { text: 'é' }, { text: '中文', source: 'ß' }, { text: 'pair \uD83D\uDE00 inside' },
      { text: '\uD83D\uDE00' }, { text: 'lone \uD800 high' }, { text: 'end\uD800' }, { text: 'next' },
      { text: '\uDC00start' }, { text: 'nul\0é' }, ...many(40, (i) => ({ text: `ascii${i}` })), { text: 'ü' },
    ],
    read: ['plain', 'é', '中文', 'pair \uD83D\uDE00 inside', '\uD83D\uDE00', 'lone \uFFFD high', 'end\uFFFD', 'next',
      '\uFFFDstart', 'nul\0é', 'ascii39', 'ü'],
  },
  'texts and sources long enough to go alone': {
    batch: () => [{ text: 'short', source: 's' }, { text: `${'y'.repeat(long)}z`, source: 's' },
      { text: 'next', source: 'q'.repeat(long) }, { text: 'then', source: 's' }, { text: 'same', source: 's' }],
    read: ['short', 'next', 'then', 'same'],
  },
  'texts that outgrow the room their first pack suggests, or fall far short of it': {
    batch: () => many(12000, (i) => ({ text: grownText(i) })),
    more: [many(9000, (i) => ({ text: grownText(11999 - i) }))],
    read: [0, 4095, 4096, 6000, 8999, 9000, 10500, 11999].map(grownText),
  },
  'sources repeat, change and go absent': {
    batch: () => many(50, (i) => ({ text: `r${i}`, source: [undefined, 'a', 'a', 'b', undefined, 'b', '', ''][i % 8] })),
    read: many(50, (i) => `r${i}`),
  },
  'tampered prototypes and globals do not reach the packer': {
    batch: () => {
      const undos = [
        onPrototype(Array.prototype, '6', { get() { throw new Error('Array.prototype[6]'); } }),
        onPrototype(Array.prototype, '7', { get() { throw new Error('Array.prototype[7]'); } }),
        onPrototype(Array.prototype, 'push', { value() { throw new Error('push'); } }),
        onPrototype(String.prototype, 'concat', { value() { throw new Error('concat'); } }),
        onPrototype(Object.prototype, 'length', { get() { throw new Error('length'); } }),
        onPrototype(globalThis, 'Uint32Array', { value: null, writable: true }),
      ];
      return { batch: many(5000, (i) => ({ text: `t${i}`, source: 's' })), undo: () => undos.forEach((u) => u()) };
    },
    read: ['t0', 't4999'],
  },
};

// Runs one scenario and describes everything a script could see.
async function outcome(name) {
  const { TrovekIndex } = require('..');
  const scenario = scenarios[name];
  const batches = [scenario.batch, ...(scenario.more ?? []).map((batch) => () => batch)];
  const results = [];
  for (const make of batches) {
    const log = [];
    const made = make(log);
    const { batch, undo } = Array.isArray(made) ? { batch: made } : made;
    const index = new TrovekIndex();
    let result;
    try {
      const added = await index.addCandidatesAsync(batch);
      undo?.();
      const stored = [];
      for (const text of scenario.read ?? []) {
        const exact = (await index.queryAsync(text, 4294967295)).find((m) => m.exact);
        stored.push(exact ? { text: exact.text, source: exact.source } : null);
      }
      result = { added, len: index.len(), stored };
    } catch (error) {
      undo?.();
      result = { error: { name: error?.constructor?.name, message: error?.message, code: error?.code,
        theGettersOwn: error === thrown } };
    }
    results.push({ log, result });
  }
  return results;
}

const runChild = (intake) => runInChild(__filename, CHILD, 'TROVEK_INTAKE', intake);

if (process.env[CHILD]) {
  (async () => {
    const all = {};
    for (const name of Object.keys(scenarios)) all[name] = await outcome(name);
    // Whether the packer ran: its frame shows in a getter's stack.
    let stack = '';
    await new (require('..').TrovekIndex)().addCandidatesAsync([{ get text() { stack = new Error().stack; return 'x'; } }]);
    all.packer = /packCandidates/.test(stack);
    process.stdout.write(JSON.stringify(all));
  })();
} else {
  test('the packed and the per-element intake are indistinguishable', async (t) => {
    const packed = runChild(undefined);
    const native = runChild('native');
    assert.equal(native.packer, false, 'TROVEK_INTAKE=native takes the per-element path');
    if (!process.versions.bun && !globalThis.Deno) assert.equal(packed.packer, true, 'Node runs the packer');
    for (const name of Object.keys(scenarios)) {
      await t.test(name, () => {
        assert.deepEqual(packed[name], native[name]);
        const expectLog = scenarios[name].expectLog;
        if (expectLog) assert.deepEqual(packed[name][0].log, expectLog);
      });
    }
  });
}
