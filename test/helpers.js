'use strict';
// Shared pieces of the JavaScript tests: the addon under test, hex helpers
// and an assertion on the errors that the addon throws.
const assert = require('node:assert/strict');
const path = require('node:path');

const buildDir = path.resolve(process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build'));
const addonPath = path.join(buildDir, 'strictcodec.node');
const addon = require(addonPath);

// Input sizes of the heavier tests are multiplied by this (for instance 0.1
// under emulation).
const scale = Number(process.env.STRICTCODEC_TEST_SCALE) > 0 ? Number(process.env.STRICTCODEC_TEST_SCALE) : 1;

// "EF BB BF 41" -> Uint8Array; spaces are optional.
function bytes(hexText) {
  const digits = hexText.replace(/\s+/g, '');
  assert.equal(digits.length % 2, 0, `odd hex string: ${hexText}`);
  const out = new Uint8Array(digits.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(digits.slice(2 * i, 2 * i + 2), 16);
  return out;
}

// Uint8Array -> "EF BB BF 41".
function hex(view) {
  return Array.from(view, (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
}

// Asserts that fn throws an Error with exactly this code and message, and
// returns the error for further checks.
function assertThrowsCode(fn, code, message) {
  let caught;
  assert.throws(fn, (err) => {
    caught = err;
    return true;
  });
  assert.ok(caught instanceof Error, `expected an Error, got ${String(caught)}`);
  assert.deepEqual({ code: caught.code, message: caught.message }, { code, message });
  return caught;
}

// The message of a refused string argument whose description is `description`.
function refusal(description) {
  return `Failed to convert JavaScript value \`${description}\` into a native string`;
}

const unsupported = (label) => `Unsupported encoding label: ${label}`;

// One label per encoding of the Encoding Standard (its name).
const ENCODING_NAMES = [
  'UTF-8', 'IBM866', 'ISO-8859-2', 'ISO-8859-3', 'ISO-8859-4', 'ISO-8859-5', 'ISO-8859-6', 'ISO-8859-7',
  'ISO-8859-8', 'ISO-8859-8-I', 'ISO-8859-10', 'ISO-8859-13', 'ISO-8859-14', 'ISO-8859-15', 'ISO-8859-16',
  'KOI8-R', 'KOI8-U', 'macintosh', 'windows-874', 'windows-1250', 'windows-1251', 'windows-1252',
  'windows-1253', 'windows-1254', 'windows-1255', 'windows-1256', 'windows-1257', 'windows-1258',
  'x-mac-cyrillic', 'GBK', 'gb18030', 'Big5', 'EUC-JP', 'ISO-2022-JP', 'Shift_JIS', 'EUC-KR', 'replacement',
  'UTF-16BE', 'UTF-16LE', 'x-user-defined',
];

const REPLACEMENT_LABELS = [
  'csiso2022kr', 'hz-gb-2312', 'iso-2022-cn', 'iso-2022-cn-ext', 'iso-2022-kr', 'replacement',
];

// Collects garbage when the test runs under --expose-gc; returns whether it could.
async function collectGarbage() {
  if (typeof global.gc !== 'function') return false;
  for (let i = 0; i < 3; i++) {
    global.gc();
    await new Promise((resolve) => setImmediate(resolve));
  }
  return true;
}

// Where this host's Node-API answers differ, and with them what the library
// makes of them. Node.js and Bun refuse a reference to a primitive value with
// InvalidArg; Deno creates one. There a bytes argument that is no object gets
// past the reference and is refused by the typed-array query, and a thrown
// primitive is held like any other thrown value: an Error with code
// GenericFailure and the value's string form as message.
const holdsPrimitives = Boolean(process.versions.deno);
const notObjectBytes = holdsPrimitives ? 'Get TypedArray info failed' : 'Failed to create reference from TypedArray';
function thrownPrimitive(value) {
  return holdsPrimitives ? { code: 'GenericFailure', message: String(value) }
    : { code: 'InvalidArg', message: 'Create Error reference failed' };
}

// The node to spawn for a child process: under emulation process.execPath
// is a binary the host cannot start directly, and the runner names a wrapper.
const nodeCommand = process.env.STRICTCODEC_NODE_COMMAND || process.execPath;

module.exports = {
  addon,
  nodeCommand,
  addonPath,
  buildDir,
  scale,
  bytes,
  hex,
  assertThrowsCode,
  refusal,
  unsupported,
  ENCODING_NAMES,
  REPLACEMENT_LABELS,
  collectGarbage,
  holdsPrimitives,
  notObjectBytes,
  thrownPrimitive,
};
