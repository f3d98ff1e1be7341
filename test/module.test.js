'use strict';
// Registration, the class shape, the constructor, len and the receiver check.
const test = require('node:test');
const assert = require('node:assert/strict');
const trovek = require('..');

const { TrovekIndex, QueryTask, AddCandidatesTask } = trovek;

test('exports exactly the three classes', () => {
  assert.deepEqual(Object.keys(trovek).sort(), ['AddCandidatesTask', 'QueryTask', 'TrovekIndex']);
  for (const [name, value] of Object.entries(trovek)) {
    assert.equal(typeof value, 'function', name);
    assert.equal(value.name, name);
  }
});

test('the prototype holds the three methods as plain writable, enumerable, configurable functions', () => {
  assert.deepEqual(Object.keys(TrovekIndex.prototype), ['addCandidatesAsync', 'len', 'queryAsync']);
  for (const name of ['addCandidatesAsync', 'len', 'queryAsync']) {
    const descriptor = Object.getOwnPropertyDescriptor(TrovekIndex.prototype, name);
    assert.equal(typeof descriptor.value, 'function', name);
    assert.equal(descriptor.get, undefined);
    assert.equal(descriptor.set, undefined);
    assert.deepEqual([descriptor.writable, descriptor.enumerable, descriptor.configurable], [true, true, true], name);
    assert.equal(Object.hasOwn(TrovekIndex, name), false, `${name} is not static`);
  }
  assert.deepEqual(Object.keys(QueryTask.prototype), []);
  assert.deepEqual(Object.keys(AddCandidatesTask.prototype), []);
});

test('the task classes cannot be constructed', () => {
  for (const Task of [QueryTask, AddCandidatesTask]) {
    assert.throws(() => new Task(), (error) => {
      assert.ok(error instanceof Error);
      assert.equal(error.message, 'Class contains no `constructor`, can not new it!');
      assert.equal(error.code, undefined);
      return true;
    });
  }
});

test('a new index is empty and ignores constructor arguments', async () => {
  for (const args of [[], [1, 2], [{ text: 'ignored' }], [[{ text: 'ignored' }]]]) {
    const index = new TrovekIndex(...args);
    assert.ok(index instanceof TrovekIndex);
    assert.equal(index.len(), 0);
    assert.deepEqual(await index.queryAsync('ignored', 10), []);
  }
});

test('len counts each distinct key once and ignores its arguments', async () => {
  const index = new TrovekIndex();
  await index.addCandidatesAsync([{ text: 'alpha' }, { text: 'ALPHA' }, { text: 'beta' }]);
  assert.equal(index.len('extra', 5), 2);
  await index.addCandidatesAsync([{ text: 'gamma' }, { text: 'Beta' }]);
  assert.equal(index.len(), 3);
});

test('indexes are independent of each other', async () => {
  const a = new TrovekIndex();
  const b = new TrovekIndex();
  await a.addCandidatesAsync([{ text: 'only-in-a' }]);
  assert.equal(a.len(), 1);
  assert.equal(b.len(), 0);
  assert.deepEqual(await b.queryAsync('only', 5), []);
});

// Node's napi_define_class gives each method a receiver check of its own: a foreign
// receiver is refused by the host before the module's unwrap runs.
test('methods refuse a receiver that is not a TrovekIndex, synchronously', () => {
  const calls = {
    len: [],
    addCandidatesAsync: [[{ text: 'x' }]],
    queryAsync: ['x', 1],
  };
  const receivers = [{}, Object.create(TrovekIndex.prototype), undefined, new (class Other {})()];
  for (const [name, args] of Object.entries(calls)) {
    for (const receiver of receivers) {
      let returned;
      assert.throws(() => { returned = TrovekIndex.prototype[name].apply(receiver, args); },
        { name: 'TypeError', message: 'Illegal invocation' }, name);
      assert.equal(returned, undefined);
    }
  }
});

test('the class must be called with new, so no other object becomes an index', () => {
  for (const receiver of [undefined, {}, globalThis]) {
    assert.throws(() => TrovekIndex.call(receiver), { name: 'TypeError', message: /without 'new'/ });
  }
});
