'use strict';
// Describes an object that should have been a string, for an error message: the text that
// JSON.stringify gives it, cut after LIMIT characters with an ellipsis. It writes that text
// itself, in JSON.stringify's order, so a huge array costs no more than the characters
// shown. What JSON cannot show (a cycle, a BigInt, a revoked proxy, a getter, trap or
// toJSON that throws) gets a fixed description instead of an exception: the caller's error
// is about the value's type, and it must reach the script with its code.
const LIMIT = 200;
// Members read at most, shown or not (an object of many undefined members shows none).
const MAX_READS = 4 * LIMIT;
const CUT = '\u2026';
const UNSHOWABLE = '<a value JSON cannot show>';

const apply = Reflect.apply;
const quote = JSON.stringify;
const isArray = Array.isArray;
const objectKeys = Object.keys;
const isRawJSON = typeof JSON.isRawJSON === 'function' ? JSON.isRawJSON : () => false;
const numberValue = Number.prototype.valueOf;
const stringValue = String.prototype.valueOf;
const booleanValue = Boolean.prototype.valueOf;
const bigintValue = BigInt.prototype.valueOf;
const stringSlice = String.prototype.slice;
const mathTrunc = Math.trunc;
const mathMin = Math.min;
const isFinite = Number.isFinite;

const SKIP = Symbol('skip'); // a member JSON leaves out (undefined, a function, a symbol)
const FULL = Symbol('full'); // thrown once the description is long enough

// Whether `value` is a wrapper of this kind (has its internal slot), as JSON asks.
function wraps(valueOf, value) {
  try {
    apply(valueOf, value, []);
    return true;
  } catch {
    return false;
  }
}

function toLength(value) {
  const number = +value;
  if (!(number > 0)) return 0;
  return number === Infinity ? 2 ** 53 - 1 : mathMin(mathTrunc(number), 2 ** 53 - 1);
}

function describeObject(value) {
  let text = '';
  let reads = 0;
  const open = []; // the objects being written, for the cycle check

  const emit = (piece) => {
    text += piece;
    if (text.length > LIMIT) throw FULL;
  };
  const emitString = (string) => {
    // Only the start of a long string can be shown; JSON escapes it character by character.
    const shown = string.length > LIMIT ? apply(stringSlice, string, [0, LIMIT]) : string;
    emit(string.length > LIMIT ? apply(stringSlice, quote(shown), [0, -1]) : quote(shown));
  };

  // The value JSON writes for holder[key]: after toJSON and unwrapping, or SKIP.
  const resolve = (holder, key) => {
    if (++reads > MAX_READS) throw FULL;
    let member = holder[key];
    if ((typeof member === 'object' && member !== null) || typeof member === 'bigint') {
      const toJSON = member.toJSON;
      if (typeof toJSON === 'function') member = apply(toJSON, member, [key]);
    }
    if (typeof member === 'object' && member !== null && !isRawJSON(member)) {
      if (wraps(numberValue, member)) member = +member;
      else if (wraps(stringValue, member)) member = `${member}`;
      else if (wraps(booleanValue, member)) member = apply(booleanValue, member, []);
      else if (wraps(bigintValue, member)) member = apply(bigintValue, member, []);
    }
    if (member === undefined || typeof member === 'function' || typeof member === 'symbol') return SKIP;
    return member;
  };

  const write = (member) => {
    if (member === null) return emit('null');
    switch (typeof member) {
      case 'boolean': return emit(member ? 'true' : 'false');
      case 'string': return emitString(member);
      case 'number': return emit(isFinite(member) ? `${member}` : 'null');
      case 'bigint': throw new TypeError('BigInt');
      default: break;
    }
    if (isRawJSON(member)) return emit(member.rawJSON);
    for (let k = 0; k < open.length; ++k) {
      if (open[k] === member) throw new TypeError('cycle');
    }
    open[open.length] = member;
    if (isArray(member)) {
      emit('[');
      const length = toLength(member.length);
      for (let i = 0; i < length; ++i) {
        if (i > 0) emit(',');
        const element = resolve(member, `${i}`);
        if (element === SKIP) emit('null');
        else write(element);
      }
      emit(']');
    } else {
      emit('{');
      const keys = objectKeys(member);
      let first = true;
      for (let i = 0; i < keys.length; ++i) {
        const field = resolve(member, keys[i]);
        if (field === SKIP) continue;
        emit(first ? '' : ',');
        emitString(keys[i]);
        emit(':');
        write(field);
        first = false;
      }
      emit('}');
    }
    open.length -= 1;
    return undefined;
  };

  try {
    const top = resolve({ '': value }, '');
    if (top === SKIP) return 'undefined'; // what JSON.stringify answers
    write(top);
    return text;
  } catch (error) {
    if (error === FULL) return apply(stringSlice, text, [0, LIMIT]) + CUT;
    return UNSHOWABLE;
  }
}

describeObject.LIMIT = LIMIT;
describeObject.UNSHOWABLE = UNSHOWABLE;
module.exports = describeObject;
