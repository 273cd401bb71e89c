'use strict';
// Every kind of JavaScript value in every argument position of the three
// functions. The outcome of each case comes from the rules below (what the
// argument intake accepts, how a refused value is described), never from
// the library itself; after each case the module must still work.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const buildDir = process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build');
const addon = require(path.join(buildDir, 'strictcodec.node'));
const { holdsPrimitives, notObjectBytes, thrownPrimitive } = require('./helpers');

const CLOSING = '` into a native string';
const refusal = (description) => ({ code: 'StringExpected', message: `Failed to convert JavaScript value \`${description}${CLOSING}` });

function detached(offset, length) {
  const buffer = new ArrayBuffer(8);
  const view = new Uint8Array(buffer, offset, length);
  structuredClone(buffer, { transfer: [buffer] });
  return view;
}

function shared() {
  const view = new Uint8Array(new SharedArrayBuffer(6), 1, 3);
  view.set([0x6f, 0x6b, 0x21]);
  return view;
}

function oddOffset() {
  const view = new Uint8Array(new ArrayBuffer(9), 3, 2);
  view.set([0x68, 0x69]);
  return view;
}

// Every trap throws: a value that is read through any of them fails loudly.
const trapped = new Proxy({}, new Proxy({}, { get: (_, trap) => () => { throw new Error(`trap ${trap}`); } }));

const thrownByGetter = new Error('getter');
const thrownByToJSON = new RangeError('toJSON');
const thrownByToString = new SyntaxError('toString');
const thrownByName = new Error('name getter');

function named(name) {
  function f() {}
  Object.defineProperty(f, 'name', { value: name });
  return f;
}

function selfNamed() {
  function f() {}
  Object.defineProperty(f, 'name', { value: f });
  return f;
}

// kind: what the intake sees. u8 values list their bytes; typed values name
// their array; other values give their description, or how describing them
// fails (`throws`), when the general rule does not give it.
const values = [
  { name: 'undefined', make: () => undefined, kind: 'primitive', description: 'Undefined' },
  { name: 'null', make: () => null, kind: 'primitive', description: 'Null' },
  { name: 'true', make: () => true, kind: 'primitive', description: 'Boolean true ' },
  { name: 'false', make: () => false, kind: 'primitive', description: 'Boolean false ' },
  { name: '0', make: () => 0, kind: 'primitive', description: 'Number 0 ' },
  { name: '-0', make: () => -0, kind: 'primitive', description: 'Number 0 ' },
  { name: 'NaN', make: () => NaN, kind: 'primitive', description: 'Number NaN ' },
  { name: '-Infinity', make: () => -Infinity, kind: 'primitive', description: 'Number -Infinity ' },
  { name: '1.5e300', make: () => 1.5e300, kind: 'primitive', description: 'Number 1.5e+300 ' },
  { name: '2**53+2', make: () => 2 ** 53 + 2, kind: 'primitive', description: 'Number 9007199254740994 ' },
  { name: 'bigint', make: () => 10n ** 30n, kind: 'primitive', description: 'Unknown' },
  { name: 'symbol', make: () => Symbol('utf-8'), kind: 'symbol', description: 'Symbol' },
  { name: 'well-known symbol', make: () => Symbol.iterator, kind: 'symbol', description: 'Symbol' },

  { name: 'empty string', make: () => '', kind: 'string' },
  { name: 'string with U+0000', make: () => 'utf\0-8', kind: 'string' },
  { name: 'U+0000 after a label', make: () => 'utf-8\0', kind: 'string' },
  { name: 'lone lead surrogate', make: () => '\ud800', kind: 'string' },
  { name: 'lone trail surrogate', make: () => 'utf-8\udc00', kind: 'string' },
  { name: 'reversed pair', make: () => '\udc00\ud800', kind: 'string' },
  { name: 'fullwidth label', make: () => '\uff35\uff34\uff26-\uff18', kind: 'string' },
  { name: 'long string', make: () => 'x'.repeat(1 << 16), kind: 'string' },
  { name: 'label with whitespace and case', make: () => '\t\n UNICODE-1-1-UTF-8 \f\r', kind: 'string', label: true },

  { name: 'plain object', make: () => ({ a: 1 }), kind: 'object' },
  { name: 'null-prototype object', make: () => Object.assign(Object.create(null), { b: [true] }), kind: 'object' },
  { name: 'frozen object', make: () => Object.freeze({ c: 'utf-8' }), kind: 'object' },
  { name: 'array', make: () => [1, 2], kind: 'object' },
  { name: 'String object', make: () => new String('utf-8'), kind: 'object', description: 'Object "utf-8"' },
  { name: 'date', make: () => new Date(0), kind: 'object', description: 'Object "1970-01-01T00:00:00.000Z"' },
  { name: 'proxy of an object', make: () => new Proxy({ p: 1 }, {}), kind: 'object', description: 'Object {"p":1}' },
  { name: 'proxy with throwing traps', make: () => trapped, kind: 'object', throws: { type: Error, message: 'trap get' } },
  {
    name: 'revoked proxy', kind: 'object', throws: { type: TypeError },
    make: () => { const r = Proxy.revocable({}, {}); r.revoke(); return r.proxy; },
  },
  {
    name: 'circular object', kind: 'object', throws: { type: TypeError },
    make: () => { const o = {}; o.self = o; return o; },
  },
  { name: 'object with a BigInt', make: () => ({ n: 1n }), kind: 'object', throws: { type: TypeError } },
  {
    name: 'getter that throws', kind: 'object', throws: { same: thrownByGetter },
    make: () => ({ get a() { throw thrownByGetter; } }),
  },
  { name: 'toJSON throws an Error', make: () => ({ toJSON() { throw thrownByToJSON; } }), kind: 'object', throws: { same: thrownByToJSON } },
  {
    // A thrown primitive is held only where the host references primitives.
    name: 'toJSON throws a string', make: () => ({ toJSON() { throw 'no'; } }), kind: 'object',
    throws: thrownPrimitive('no'),
  },
  {
    // Its cause is undefined, a primitive too: held, it is the cause itself.
    name: 'toJSON throws a plain object', make: () => ({ toJSON() { throw { reason: 1 }; } }), kind: 'object',
    throws: {
      code: 'GenericFailure', message: '[object Object]',
      cause: holdsPrimitives ? { value: undefined } : { code: 'InvalidArg', message: 'Create Error reference failed' },
    },
  },
  {
    name: 'toJSON throws an object whose toString throws', kind: 'object', throws: { same: thrownByToString },
    make: () => ({ toJSON() { throw { toString() { throw thrownByToString; } }; } }),
  },
  {
    name: 'toJSON throws an Error with a cyclic cause', kind: 'object', throws: { type: Error, message: 'cyclic' },
    make: () => ({ toJSON() { const e = new Error('cyclic'); e.cause = e; throw e; } }),
  },
  { name: 'toJSON returns undefined', make: () => ({ toJSON() { return undefined; } }), kind: 'object', description: 'Undefined' },
  { name: 'toString throws (not called)', make: () => ({ toString() { throw thrownByToString; }, d: 4 }), kind: 'object' },
  {
    name: 'toJSON calls the library', kind: 'object', description: 'Object "re"',
    make: () => ({ toJSON() { return addon.decode(Buffer.from('re'), 'ascii'); } }),
  },
  {
    name: 'toJSON makes the library throw', kind: 'object',
    throws: { code: 'InvalidArg', message: 'Decoding from utf-8 to UTF-8 had unmappable characters' },
    make: () => ({ toJSON() { return addon.decode(Buffer.from([0xff]), 'utf-8'); } }),
  },

  { name: 'named function', make: () => function parse() {}, kind: 'function', description: 'function parse(..) ' },
  { name: 'arrow function', make: () => (() => () => 0)(), kind: 'function', description: 'function anonymous(..) ' },
  { name: 'class', make: () => class Widget {}, kind: 'function', description: 'function Widget(..) ' },
  { name: 'bound function', make: () => function g() {}.bind(null), kind: 'function', description: 'function bound g(..) ' },
  { name: 'async generator', make: () => async function* agen() {}, kind: 'function', description: 'function agen(..) ' },
  { name: 'builtin', make: () => Math.max, kind: 'function', description: 'function max(..) ' },
  { name: 'function named 7', make: () => named(7), kind: 'function', refusedAs: 'Number 7 ' },
  { name: 'function named by a function', make: () => named(function inner() {}), kind: 'function', refusedAs: 'function inner(..) ' },
  { name: 'function named by itself', make: selfNamed, kind: 'function', refusedAs: 'function ...(..) ' },
  {
    name: 'function whose name getter throws', kind: 'function', throws: { same: thrownByName },
    make: () => { const f = () => {}; Object.defineProperty(f, 'name', { get() { throw thrownByName; } }); return f; },
  },
  { name: 'proxy of a function', make: () => new Proxy(function target() {}, {}), kind: 'function', description: 'function target(..) ' },

  { name: 'ArrayBuffer', make: () => new ArrayBuffer(4), kind: 'object' },
  { name: 'SharedArrayBuffer', make: () => new SharedArrayBuffer(4), kind: 'object' },
  { name: 'DataView', make: () => new DataView(new ArrayBuffer(4), 1), kind: 'object' },
  { name: 'Int8Array', make: () => new Int8Array([104, 105]), kind: 'typed', array: 'Int8' },
  { name: 'Uint8ClampedArray', make: () => new Uint8ClampedArray([104, 105]), kind: 'typed', array: 'Uint8Clamped' },
  { name: 'Int16Array', make: () => new Int16Array([104]), kind: 'typed', array: 'Int16' },
  { name: 'Uint16Array', make: () => new Uint16Array([104]), kind: 'typed', array: 'Uint16' },
  { name: 'Int32Array', make: () => new Int32Array([104]), kind: 'typed', array: 'Int32' },
  { name: 'Uint32Array', make: () => new Uint32Array([104]), kind: 'typed', array: 'Uint32' },
  { name: 'Float32Array', make: () => new Float32Array([104]), kind: 'typed', array: 'Float32' },
  { name: 'Float64Array', make: () => new Float64Array([104]), kind: 'typed', array: 'Float64' },
  { name: 'BigInt64Array', make: () => new BigInt64Array([104n]), kind: 'typed', array: 'Unknown' },
  { name: 'BigUint64Array', make: () => new BigUint64Array([104n]), kind: 'typed', array: 'Unknown' },
  { name: 'Uint16Array over a Uint8Array buffer', make: () => new Uint16Array(Buffer.alloc(4).buffer, 0, 1), kind: 'typed', array: 'Uint16' },

  { name: 'Buffer', make: () => Buffer.from('buf'), kind: 'u8', bytes: [0x62, 0x75, 0x66] },
  { name: 'pooled Buffer slice', make: () => Buffer.from('abcdef').subarray(2, 5), kind: 'u8', bytes: [0x63, 0x64, 0x65] },
  { name: 'Uint8Array', make: () => new Uint8Array([0x75, 0x38]), kind: 'u8', bytes: [0x75, 0x38] },
  { name: 'Uint8Array at an odd offset', make: oddOffset, kind: 'u8', bytes: [0x68, 0x69] },
  { name: 'zero-length Uint8Array', make: () => new Uint8Array(0), kind: 'u8', bytes: [] },
  { name: 'zero-length view at the end', make: () => new Uint8Array(new ArrayBuffer(5), 5), kind: 'u8', bytes: [] },
  { name: 'detached Uint8Array', make: () => detached(0, 8), kind: 'u8', bytes: [] },
  { name: 'detached view at an offset', make: () => detached(3, 2), kind: 'u8', bytes: [] },
  { name: 'SharedArrayBuffer-backed Uint8Array', make: shared, kind: 'u8', bytes: [0x6f, 0x6b, 0x21] },
  { name: 'Uint8Array subclass', make: () => new (class Sub extends Uint8Array {})([0x73]), kind: 'u8', bytes: [0x73] },
  {
    // The bytes come from the array itself, never from its JavaScript properties.
    name: 'Uint8Array with throwing getters', kind: 'u8', bytes: [0x67],
    make: () => {
      const view = new Uint8Array([0x67]);
      for (const key of ['length', 'byteLength', 'byteOffset', 'buffer']) {
        Object.defineProperty(view, key, { get() { throw new Error(key); } });
      }
      return view;
    },
  },
  { name: 'frozen empty Uint8Array', make: () => Object.freeze(new Uint8Array(0)), kind: 'u8', bytes: [] },
];

// The intake of a bytes argument: a Uint8Array of any backing, else the
// host refuses a reference to a primitive (where it refuses one), else the
// typed array query.
function bytesOutcome(value) {
  switch (value.kind) {
    case 'u8': return { ok: value.bytes };
    case 'typed': return { error: { code: 'InvalidArg', message: `Expected Uint8Array, got ${value.array}Array` } };
    case 'primitive':
    case 'string': return { error: { code: 'InvalidArg', message: notObjectBytes } };
    default: return { error: { code: 'InvalidArg', message: 'Get TypedArray info failed' } };
  }
}

// The intake of a string argument: only strings; everything else is
// refused with a description of the value.
function textOutcome(value, instance) {
  if (value.kind === 'string') return { ok: instance };
  if (value.throws) return { error: value.throws };
  if (value.refusedAs) return { error: refusal(value.refusedAs) };
  let description = value.description;
  if (description === undefined) {
    if (value.kind === 'function') {
      description = `function ${instance.name || 'anonymous'}(..) `;
    } else {
      // What stringify throws (a BigInt element, say) reaches the caller.
      try {
        description = `Object ${JSON.stringify(instance)}`;
      } catch (err) {
        return { error: { type: err.constructor, message: err.message } };
      }
    }
  }
  return { error: refusal(description) };
}

const ascii = (bytes) => String.fromCharCode(...bytes);
// A lone surrogate reaches the library as U+FFFD (String#toWellFormed, which
// Node 18 lacks).
const wellFormed = (s) => s.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
const unsupported = (label) => ({ code: 'InvalidArg', message: `Unsupported encoding label: ${wellFormed(label)}` });

// Each function with a valid call and, per position, the intake rule and
// what the call gives once the position's value is accepted.
const functions = [
  {
    name: 'decode', fn: addon.decode, args: () => [Buffer.from('hi'), 'utf-8'],
    positions: [
      { intake: bytesOutcome, accepted: (bytes) => ({ ok: ascii(bytes) }) },
      { intake: textOutcome, accepted: (label, v) => (v.label ? { ok: 'hi' } : { error: unsupported(label) }) },
    ],
  },
  {
    name: 'encode', fn: addon.encode, args: () => ['hi', 'utf-8'],
    positions: [
      { intake: textOutcome, accepted: (text) => ({ ok: Buffer.from(text) }) },
      { intake: textOutcome, accepted: (label, v) => (v.label ? { ok: Buffer.from('hi') } : { error: unsupported(label) }) },
    ],
  },
  {
    name: 'encodeWithBuffer', fn: addon.encodeWithBuffer, args: () => [Buffer.from('hi'), 'latin1', 'utf-8'],
    positions: [
      { intake: bytesOutcome, accepted: (bytes) => ({ ok: Buffer.from(bytes) }) },
      { intake: textOutcome, accepted: (label, v) => (v.label ? { ok: Buffer.from('hi') } : { error: unsupported(label) }) },
      { intake: textOutcome, accepted: (label, v) => (v.label ? { ok: Buffer.from('hi') } : { error: unsupported(label) }) },
    ],
  },
];

function expected(position, value, instance) {
  const intake = position.intake(value, instance);
  return intake.error ? intake : position.accepted(intake.ok, value);
}

function checkError(err, want, where) {
  if (want.same) return assert.equal(err, want.same, where);
  assert.ok(err instanceof (want.type ?? Error), `${where}: ${err}`);
  if (want.message !== undefined) assert.equal(err.message, want.message, where);
  // Errors that the library makes carry a code; those that JavaScript threw
  // reach the caller untouched.
  assert.equal(err.code, want.code, where);
  if (want.cause && 'value' in want.cause) {
    assert.ok('cause' in err, `${where}: cause`);
    assert.equal(err.cause, want.cause.value, `${where}: cause`);
  } else if (want.cause) {
    assert.ok(err.cause instanceof Error, `${where}: cause`);
    assert.equal(err.cause.code, want.cause.code, `${where}: cause`);
    assert.equal(err.cause.message, want.cause.message, `${where}: cause`);
  }
}

function check(call, want, where) {
  let result;
  let thrown;
  let threw = false;
  try {
    result = call();
  } catch (err) {
    threw = true;
    thrown = err;
  }
  if (want.error) {
    assert.ok(threw, `${where}: expected an error, got ${result}`);
    checkError(thrown, want.error, where);
  } else {
    assert.ok(!threw, `${where}: ${thrown}`);
    if (typeof want.ok === 'string') assert.equal(result, want.ok, where);
    else assert.ok(Buffer.isBuffer(result) && result.equals(want.ok), `${where}: got ${result && result.toString('hex')}`);
  }
  // The module carries on after every case.
  assert.equal(addon.decode(Buffer.from('ok'), 'utf-8'), 'ok', `${where}: module still works`);
}

for (const f of functions) {
  f.positions.forEach((position, index) => {
    test(`${f.name}: every kind of value as argument ${index}`, () => {
      for (const value of values) {
        const instance = value.make();
        const args = f.args();
        args[index] = instance;
        check(() => f.fn(...args), expected(position, value, instance), `${f.name} arg ${index} = ${value.name}`);
      }
    });
  });

  test(`${f.name}: missing and extra arguments`, () => {
    const undef = values[0];
    f.positions.forEach((position, index) => {
      // Arguments from `index` on are missing: the first of them is undefined.
      check(() => f.fn(...f.args().slice(0, index)), expected(position, undef, undefined), `${f.name} with ${index} arguments`);
    });
    const valid = f.fn(...f.args());
    for (const extra of values) {
      const got = f.fn(...f.args(), extra.make(), extra.make());
      if (typeof valid === 'string') assert.equal(got, valid, `${f.name} + extra ${extra.name}`);
      else assert.ok(got.equals(valid), `${f.name} + extra ${extra.name}`);
    }
  });
}

test('the receiver is never used', () => {
  const receivers = [undefined, null, 42, 'x', trapped, addon, new Proxy({}, { get() { throw new Error('read'); } })];
  for (const receiver of receivers) {
    assert.equal(addon.decode.call(receiver, Buffer.from('r'), 'utf-8'), 'r');
    assert.ok(addon.encode.apply(receiver, ['r', 'utf-8']).equals(Buffer.from('r')));
    assert.ok(Reflect.apply(addon.encodeWithBuffer, receiver, [Buffer.from('r'), 'utf-8', 'latin1']).equals(Buffer.from('r')));
  }
});

test('results own their memory after the argument is gone', () => {
  const source = new Uint8Array(new ArrayBuffer(16), 4, 8);
  source.set(Buffer.from('abcdefgh'));
  const out = addon.encodeWithBuffer(source, 'utf-8', 'utf-16le');
  const text = addon.decode(source, 'utf-8');
  structuredClone(source.buffer, { transfer: [source.buffer] });
  global.gc?.();
  assert.equal(source.length, 0);
  assert.equal(out.toString('latin1'), 'abcdefgh');
  assert.equal(text, 'abcdefgh');
});
