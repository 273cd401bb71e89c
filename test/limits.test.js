'use strict';
// Inputs at the sizes where the host's own limits begin: a decoded text
// longer than V8's longest string, and encodings of a few hundred MiB.
// Each needs memory: STRICTCODEC_TEST_SCALE (default 1) scales the large
// inputs, 0 skips them, and each case skips when the machine is short.
const test = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');
const path = require('node:path');
const { constants } = require('node:buffer');

const buildDir = process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build');
const addon = require(path.join(buildDir, 'strictcodec.node'));

const MiB = 1024 * 1024;
const scale = Number(process.env.STRICTCODEC_TEST_SCALE ?? 1);
const STRING_FAILED = 'Failed to create a JavaScript string from native UTF-8 text';

// The memory a case needs, as a multiple of its input, against what the
// machine has; returns the reason to skip, if any.
function shortOfMemory(bytes) {
  if (!(scale > 0)) return 'STRICTCODEC_TEST_SCALE=0';
  const free = Math.min(os.freemem(), os.totalmem() * 0.75);
  if (bytes > free) return `needs ${Math.ceil(bytes / MiB)} MiB, ${Math.floor(free / MiB)} MiB free`;
  return null;
}

// Either the right result or one of the clean failures, never a crash or a
// shorter result.
function workOrFailCleanly(call, check, where) {
  let result;
  try {
    result = call();
  } catch (err) {
    assert.ok(err instanceof Error, `${where}: ${err}`);
    assert.deepEqual([err.code, err.message], ['GenericFailure', 'Out of memory'], where);
    return;
  }
  check(result);
}

const tooLong = constants.MAX_STRING_LENGTH + 1;
// Through the view shortcut (ASCII), a decoder that copies (x-user-defined)
// and one that doubles the bytes (latin1 é): each result is a character
// longer than a string can be.
const overLimit = [
  { name: 'ASCII as latin1', label: 'latin1', byte: 0x61, need: 4 },
  { name: 'ASCII as UTF-8', label: 'utf-8', byte: 0x61, need: 4 },
  { name: 'ASCII as x-user-defined', label: 'x-user-defined', byte: 0x61, need: 4 },
  { name: 'é as latin1', label: 'latin1', byte: 0xe9, need: 7 },
];

for (const c of overLimit) {
  test(`decode of ${tooLong} bytes, ${c.name}, fails with a clean Error`, (t) => {
    const skip = shortOfMemory(tooLong * c.need);
    if (skip) return t.skip(skip);
    const bytes = Buffer.alloc(tooLong, c.byte);
    assert.throws(() => addon.decode(bytes, c.label), (err) => {
      assert.ok(err instanceof Error);
      // Node answers InvalidArg for a byte length past INT_MAX, and
      // GenericFailure when V8 cannot make the string.
      assert.ok(['GenericFailure', 'InvalidArg'].includes(err.code), err.code);
      assert.equal(err.message, STRING_FAILED);
      return true;
    });
    // The process and the module carry on.
    assert.equal(addon.decode(bytes.subarray(0, 3), c.label), String.fromCharCode(c.byte).repeat(3));
  });
}

test('decode of exactly the longest string V8 can make', (t) => {
  const skip = shortOfMemory(constants.MAX_STRING_LENGTH * 4);
  if (skip) return t.skip(skip);
  const bytes = Buffer.alloc(constants.MAX_STRING_LENGTH, 0x62);
  bytes[bytes.length - 1] = 0x7a;
  const text = addon.decode(bytes, 'windows-1252');
  assert.equal(text.length, constants.MAX_STRING_LENGTH);
  assert.equal(text.charCodeAt(text.length - 1), 0x7a);
  assert.equal(text.charCodeAt(text.length >> 1), 0x62);
});

const big = 2 * Math.floor(128 * MiB * scale);
const large = [
  {
    name: 'encode of ASCII to UTF-8', need: 4,
    call: () => addon.encode('a'.repeat(big), 'utf-8'),
    want: () => Buffer.alloc(big, 'a'),
  },
  {
    name: 'encode of é to windows-1252', need: 5,
    call: () => addon.encode('\u00e9'.repeat(big), 'windows-1252'),
    want: () => Buffer.alloc(big, 0xe9),
  },
  {
    name: 'encode of € to UTF-16LE (UTF-8 output)', need: 10,
    call: () => addon.encode('\u20ac'.repeat(big / 2), 'utf-16le'),
    want: () => Buffer.alloc(big / 2 * 3, '\u20ac'),
  },
  {
    name: 'encodeWithBuffer of latin1 é to UTF-8', need: 9,
    call: () => addon.encodeWithBuffer(Buffer.alloc(big, 0xe9), 'latin1', 'utf-8'),
    want: () => Buffer.alloc(big * 2, '\u00e9'),
  },
  {
    name: 'encodeWithBuffer of UTF-8 é to ISO-8859-15', need: 6,
    call: () => addon.encodeWithBuffer(Buffer.alloc(big, '\u00e9'), 'utf-8', 'iso-8859-15'),
    want: () => Buffer.alloc(big / 2, 0xe9),
  },
  {
    name: 'encodeWithBuffer of ASCII between single-byte encodings', need: 4,
    call: () => addon.encodeWithBuffer(Buffer.alloc(big, 'x'), 'koi8-r', 'windows-1250'),
    want: () => Buffer.alloc(big, 'x'),
  },
];

for (const c of large) {
  test(`${c.name}, ${Math.round(big / MiB)} MiB`, (t) => {
    const skip = shortOfMemory(big * c.need);
    if (skip) return t.skip(skip);
    workOrFailCleanly(c.call, (result) => {
      assert.ok(Buffer.isBuffer(result));
      const want = c.want();
      assert.equal(result.length, want.length);
      assert.ok(result.equals(want), c.name);
    }, c.name);
  });
}
