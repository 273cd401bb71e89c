'use strict';
// How the three functions take their arguments, and every way they refuse one.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const {
  addon, bytes, hex, assertThrowsCode, refusal, unsupported, holdsPrimitives, notObjectBytes, thrownPrimitive,
} = require('./helpers');

const { decode, encode, encodeWithBuffer } = addon;
const empty = () => new Uint8Array(0);

// Every way of putting one refused string argument into a call, so that each
// description is checked in each string position.
const STRING_POSITIONS = [
  { name: 'decode label', call: (v) => decode(empty(), v) },
  { name: 'encode text', call: (v) => encode(v, 'utf-8') },
  { name: 'encode label', call: (v) => encode('', v) },
  { name: 'encodeWithBuffer fromLabel', call: (v) => encodeWithBuffer(empty(), v, 'utf-8') },
  { name: 'encodeWithBuffer toLabel', call: (v) => encodeWithBuffer(empty(), 'utf-8', v) },
];

function named(name, value) {
  const fn = function () {};
  Object.defineProperty(fn, 'name', { value });
  return fn;
}

test('a value that is not a string is refused with a description of it', () => {
  const cases = [
    [undefined, 'Undefined'],
    [null, 'Null'],
    [42, 'Number 42 '],
    [-0, 'Number 0 '],
    [NaN, 'Number NaN '],
    [1.5, 'Number 1.5 '],
    [-Infinity, 'Number -Infinity '],
    [1e21, 'Number 1e+21 '],
    [true, 'Boolean true '],
    [false, 'Boolean false '],
    [Symbol('utf-8'), 'Symbol'],
    [10n, 'Unknown'],
    [{ a: 1 }, 'Object {"a":1}'],
    [[1, 2], 'Object [1,2]'],
    [{ s: 'caf\u00e9', n: null, x: [true, {}] }, 'Object {"s":"caf\u00e9","n":null,"x":[true,{}]}'],
    [new String('utf-8'), 'Object "utf-8"'],
    [new Number(5), 'Object 5'],
    [new Date(0), 'Object "1970-01-01T00:00:00.000Z"'],
    [Object.create(null), 'Object {}'],
    [{ toJSON: () => undefined }, 'Undefined'],
    [{ toJSON: () => function f() {} }, 'Undefined'],
    [{ toJSON: () => 'as text' }, 'Object "as text"'],
    [function parse() {}, 'function parse(..) '],
    [class Codec {}, 'function Codec(..) '],
    [() => {}, 'function anonymous(..) '],
    [named('', ''), 'function anonymous(..) '],
    [named('', 7), 'Number 7 '],
    [named('', undefined), 'Undefined'],
    [named('', { n: 1 }), 'Object {"n":1}'],
    [named('', Symbol('s')), 'Symbol'],
    [named('', 'a\u0000b'), 'function a\u0000b(..) '],
    [Object.defineProperty(function () {}, 'name', { get: () => 'dynamic' }), 'function dynamic(..) '],
  ];
  for (const position of STRING_POSITIONS) {
    for (const [value, description] of cases) {
      assertThrowsCode(() => position.call(value), 'StringExpected', refusal(description));
    }
  }
});

test('missing arguments arrive as undefined, extra ones are never looked at', () => {
  const err = assertThrowsCode(() => decode(), 'InvalidArg', notObjectBytes);
  assert.equal('cause' in err, false);
  assertThrowsCode(() => decode(empty()), 'StringExpected', refusal('Undefined'));
  assertThrowsCode(() => encode(), 'StringExpected', refusal('Undefined'));
  assertThrowsCode(() => encode('x'), 'StringExpected', refusal('Undefined'));
  assertThrowsCode(() => encodeWithBuffer(), 'InvalidArg', notObjectBytes);
  assertThrowsCode(() => encodeWithBuffer(empty()), 'StringExpected', refusal('Undefined'));
  assertThrowsCode(() => encodeWithBuffer(empty(), 'utf-8'), 'StringExpected', refusal('Undefined'));

  let looked = false;
  const watched = { toJSON() { looked = true; return 'x'; } };
  assert.equal(decode(bytes('68 69'), 'utf-8', watched, 42), 'hi');
  assert.equal(hex(encode('hi', 'utf-8', watched)), '68 69');
  assert.equal(hex(encodeWithBuffer(bytes('E9'), 'latin1', 'utf-8', watched)), 'C3 A9');
  assert.equal(looked, false);
  // The receiver is not used either.
  assert.equal(decode.call(watched, bytes('41'), 'utf-8'), 'A');
});

test('arguments are taken in order and the first refusal ends the call', () => {
  let looked = 0;
  const watched = { toJSON() { looked++; return 'x'; } };
  const cases = [
    [() => decode(42, watched), 'InvalidArg', notObjectBytes],
    [() => decode(new Int8Array(1), watched), 'InvalidArg', 'Expected Uint8Array, got Int8Array'],
    [() => encode(42, watched), 'StringExpected', refusal('Number 42 ')],
    [() => encode('x', 43), 'StringExpected', refusal('Number 43 ')],
    [() => encodeWithBuffer(42, watched, watched), 'InvalidArg', notObjectBytes],
    [() => encodeWithBuffer(new DataView(new ArrayBuffer(1)), watched, watched), 'InvalidArg',
      'Get TypedArray info failed'],
    [() => encodeWithBuffer(empty(), 43, watched), 'StringExpected', refusal('Number 43 ')],
    [() => encodeWithBuffer(empty(), 'utf-8', 44), 'StringExpected', refusal('Number 44 ')],
    // Label resolution comes after intake, the source label first.
    [() => decode(empty(), 'bogus', watched), 'InvalidArg', unsupported('bogus')],
    [() => encode('\u65e5', 'bogus'), 'InvalidArg', unsupported('bogus')],
    [() => encodeWithBuffer(empty(), 'from?', 'to?'), 'InvalidArg', unsupported('from?')],
    [() => encodeWithBuffer(bytes('FF'), 'utf-8', 'to?'), 'InvalidArg', unsupported('to?')],
    [() => encodeWithBuffer(empty(), 'from?', 'utf-8'), 'InvalidArg', unsupported('from?')],
  ];
  for (const [call, code, message] of cases) assertThrowsCode(call, code, message);
  assert.equal(looked, 0);
});

test('bytes must be a Uint8Array', () => {
  const cases = [
    [undefined, 'InvalidArg', notObjectBytes],
    [null, 'InvalidArg', notObjectBytes],
    [42, 'InvalidArg', notObjectBytes],
    ['68 69', 'InvalidArg', notObjectBytes],
    [true, 'InvalidArg', notObjectBytes],
    [{}, 'InvalidArg', 'Get TypedArray info failed'],
    [[0x68, 0x69], 'InvalidArg', 'Get TypedArray info failed'],
    [new ArrayBuffer(2), 'InvalidArg', 'Get TypedArray info failed'],
    [new SharedArrayBuffer(2), 'InvalidArg', 'Get TypedArray info failed'],
    [new DataView(new ArrayBuffer(2)), 'InvalidArg', 'Get TypedArray info failed'],
    [function () {}, 'InvalidArg', 'Get TypedArray info failed'],
    [new Int8Array(2), 'InvalidArg', 'Expected Uint8Array, got Int8Array'],
    [new Uint8ClampedArray(2), 'InvalidArg', 'Expected Uint8Array, got Uint8ClampedArray'],
    [new Int16Array(2), 'InvalidArg', 'Expected Uint8Array, got Int16Array'],
    [new Uint16Array(2), 'InvalidArg', 'Expected Uint8Array, got Uint16Array'],
    [new Int32Array(2), 'InvalidArg', 'Expected Uint8Array, got Int32Array'],
    [new Uint32Array(2), 'InvalidArg', 'Expected Uint8Array, got Uint32Array'],
    [new Float32Array(2), 'InvalidArg', 'Expected Uint8Array, got Float32Array'],
    [new Float64Array(2), 'InvalidArg', 'Expected Uint8Array, got Float64Array'],
    [new BigInt64Array(2), 'InvalidArg', 'Expected Uint8Array, got UnknownArray'],
    [new BigUint64Array(2), 'InvalidArg', 'Expected Uint8Array, got UnknownArray'],
  ];
  for (const [value, code, message] of cases) {
    assertThrowsCode(() => decode(value, 'utf-8'), code, message);
    assertThrowsCode(() => encodeWithBuffer(value, 'utf-8', 'utf-16le'), code, message);
  }
  // A refused array leaves nothing behind: the same array works as a Uint8Array view.
  const wide = new Uint16Array([0x6968]);
  assertThrowsCode(() => decode(wide, 'utf-8'), 'InvalidArg', 'Expected Uint8Array, got Uint16Array');
  assert.equal(decode(new Uint8Array(wide.buffer), 'utf-16le'), '\u6968');
});

test('a Buffer or a view into a larger buffer gives exactly its own bytes', () => {
  assert.equal(decode(Buffer.from('hi'), 'utf-8'), 'hi');
  assert.equal(hex(encodeWithBuffer(Buffer.from([0xe9]), 'latin1', 'utf-8')), 'C3 A9');

  // EF BB BF at offset 0 is outside the view at offset 3, and the view's
  // own first bytes are a BOM.
  const backing = bytes('EF BB BF FE FF 00 41 FF FF').buffer;
  const cases = [
    [new Uint8Array(backing, 3, 4), 'utf-8', '\u0041'],
    [new Uint8Array(backing, 5, 2), 'utf-16le', '\u4100'],
    [new Uint8Array(backing, 1, 2), 'windows-1252', '\u00bb\u00bf'],
    [new Uint8Array(backing, 9, 0), 'utf-8', ''],
    [Buffer.from(backing, 6, 1), 'utf-8', 'A'],
  ];
  for (const [view, label, want] of cases) {
    assert.equal(decode(view, label), want, `${hex(view)} ${label}`);
    // The replacement encoding differs from every source here and writes UTF-8.
    assert.equal(encodeWithBuffer(view, label, 'replacement').toString(), want);
  }
  // Small Buffers share Node's pool at an offset.
  const pooled = Buffer.from('\u00e9t\u00e9', 'latin1');
  assert.equal(decode(pooled, 'latin1'), '\u00e9t\u00e9');
});

test('a Uint8Array over a detached buffer is empty', () => {
  const detached = () => {
    const buffer = new ArrayBuffer(4);
    const view = new Uint8Array(buffer);
    view.set([0xef, 0xbb, 0xbf, 0xff]);
    if (typeof buffer.transfer === 'function') buffer.transfer();
    else structuredClone(buffer, { transfer: [buffer] });
    assert.equal(buffer.byteLength, 0);
    return view;
  };
  assert.equal(decode(detached(), 'utf-8'), '');
  assert.equal(encodeWithBuffer(detached(), 'utf-8', 'utf-8').length, 0);
  assert.equal(encodeWithBuffer(detached(), 'utf-8', 'windows-1252').length, 0);
});

test('strings keep U+0000 and their full length', () => {
  assert.equal(hex(encode('a\u0000b\u0000', 'utf-8')), '61 00 62 00');
  assert.equal(hex(encode('', 'utf-8')), '');
  assertThrowsCode(() => decode(empty(), 'utf-8\u0000'), 'InvalidArg', unsupported('utf-8\u0000'));
});

test('an exception thrown while describing a value reaches the caller unchanged', () => {
  const circular = { name: 'loop' };
  circular.self = circular;
  let stringifyError;
  try {
    JSON.stringify(circular);
  } catch (err) {
    stringifyError = err;
  }
  const chosen = new RangeError('from toJSON');
  chosen.code = 'Mine';
  const selfCaused = new Error('caused by itself');
  selfCaused.cause = selfCaused;
  const first = new Error('first');
  const second = new Error('second', { cause: first });
  first.cause = second;
  const fromGetter = new Error('from a getter');

  const cases = [
    ['toJSON throws an Error', { toJSON() { throw chosen; } }, chosen],
    ['its cause is itself', { toJSON() { throw selfCaused; } }, selfCaused],
    ['two errors cause each other', { toJSON() { throw first; } }, first],
    ['a getter of "name" throws', Object.defineProperty(function () {}, 'name', { get() { throw fromGetter; } }),
      fromGetter],
    ['toString of the thrown value throws', { toJSON() { throw { toString() { throw fromGetter; } }; } },
      fromGetter],
    ['the "cause" getter of the thrown value throws', { toJSON() { throw { get cause() { throw fromGetter; } }; } },
      fromGetter],
  ];
  for (const position of STRING_POSITIONS) {
    for (const [what, value, expected] of cases) {
      assert.throws(() => position.call(value), (err) => err === expected, `${position.name}: ${what}`);
    }
    assert.throws(() => position.call(circular), (err) => {
      assert.equal(err.constructor, TypeError);
      assert.equal(err.message, stringifyError.message);
      return true;
    });
    assert.throws(() => position.call({ big: 1n }), (err) => err instanceof TypeError && /BigInt/.test(err.message));
    const revoked = Proxy.revocable({}, {});
    revoked.revoke();
    assert.throws(() => position.call(revoked.proxy), (err) => err instanceof TypeError && /revoked/.test(err.message));
  }
  assert.equal(chosen.code, 'Mine');
  assert.equal(chosen.message, 'from toJSON');
});

test('a thrown value that is not an Error becomes an Error of its own', () => {
  // A host that refuses references to primitives fails a thrown primitive at
  // the first step of holding it.
  for (const thrown of ['text', 5, undefined]) {
    const value = { toJSON() { throw thrown; } };
    const want = thrownPrimitive(thrown);
    assertThrowsCode(() => decode(empty(), value), want.code, want.message);
  }

  const inner = { toString: () => 'inner' };
  const outer = { toString: () => 'outer', cause: inner };
  const err = assertThrowsCode(() => encode({ toJSON() { throw outer; } }, 'utf-8'), 'GenericFailure', 'outer');
  assert.notEqual(err, outer);
  assert.equal(err.cause, inner);

  // Without a "cause" the cause is undefined: held where the host holds
  // primitives, else the failure to hold it.
  const lone = assertThrowsCode(() => encode({ toJSON() { throw { toString: () => 'lone' }; } }, 'utf-8'),
    'GenericFailure', 'lone');
  if (holdsPrimitives) {
    assert.ok('cause' in lone);
    assert.equal(lone.cause, undefined);
  } else {
    assert.deepEqual({ code: lone.cause.code, message: lone.cause.message },
      { code: 'InvalidArg', message: 'Create Error reference failed' });
  }
});

test('endless chains of names and causes are cut off', () => {
  const self = function () {};
  Object.defineProperty(self, 'name', { value: self });
  const a = function () {};
  const b = function () {};
  Object.defineProperty(a, 'name', { value: b });
  Object.defineProperty(b, 'name', { value: a });
  let made = 0;
  const fresh = () => {
    made++;
    return Object.defineProperty(function () {}, 'name', { get: fresh });
  };
  for (const fn of [self, a, fresh()]) {
    assertThrowsCode(() => decode(empty(), fn), 'StringExpected', refusal('function ...(..) '));
  }
  assert.ok(made < 100, `${made} functions described`);

  const cyclic = { toString: () => 'cyclic' };
  cyclic.cause = cyclic;
  const err = assertThrowsCode(() => decode(empty(), { toJSON() { throw cyclic; } }), 'GenericFailure', 'cyclic');
  assert.equal(err.cause, undefined);

  // A cause getter that makes a new object every time never closes a cycle.
  let causes = 0;
  const endless = () => ({
    toString: () => 'endless',
    get cause() {
      causes++;
      return endless();
    },
  });
  const top = endless();
  assertThrowsCode(() => decode(empty(), { toJSON() { throw top; } }), 'GenericFailure', 'endless');
  assert.ok(causes < 100, `${causes} causes followed`);
});

test('JavaScript that runs while a value is described may call the module again', () => {
  const nested = { toJSON: () => decode(bytes('EF BB BF 68 69'), 'latin1') };
  assertThrowsCode(() => decode(empty(), nested), 'StringExpected', refusal('Object "hi"'));
  const failing = { toJSON: () => decode(bytes('FF'), 'utf-8') };
  assertThrowsCode(() => encode(failing, 'utf-8'), 'InvalidArg',
    'Decoding from utf-8 to UTF-8 had unmappable characters');
  const deeper = { toJSON: () => encode(nested, 'utf-8') };
  assertThrowsCode(() => encodeWithBuffer(empty(), deeper, 'utf-8'), 'StringExpected', refusal('Object "hi"'));
});
