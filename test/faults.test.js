'use strict';
// Failure paths that a working Node.js never takes, driven through the
// strictcodec_faults test addon: the same frame and functions, with every
// Node-API call routed through a layer that `__faults.arm(name, nth, status)`
// makes answer `status` at the nth call of `name` (counted from arming).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

// Under emulation process.execPath cannot be started by the host directly.
const nodeCommand = process.env.STRICTCODEC_NODE_COMMAND || process.execPath;
const buildDir = process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build');
const addonPath = path.join(buildDir, 'strictcodec_faults.node');
const skip = fs.existsSync(addonPath)
  ? false
  : `${addonPath} is not built (configure with -DSTRICTCODEC_FAULT_ADDON=ON)`;
const addon = skip ? null : require(addonPath);
const faults = addon?.__faults;

const InvalidArg = 1;
const GenericFailure = 9;
const Closing = 16;
const NoExternalBuffersAllowed = 22;

const hi = () => new Uint8Array([0x68, 0x69]);

// Runs `call` with the given faults armed and checks that every one fired.
function withFaults(armed, call) {
  faults.reset();
  for (const [name, nth, status] of armed) faults.arm(name, nth, status);
  try {
    return call();
  } finally {
    assert.equal(faults.pending(), 0, 'every armed fault fired');
  }
}

// Loads the addon again into a fresh module object: the module entry runs
// once more, with the faults armed.
function register(armed) {
  const module = { exports: {} };
  let thrown = null;
  withFaults(armed, () => {
    try {
      process.dlopen(module, addonPath);
    } catch (err) {
      thrown = err;
    }
  });
  return { exports: module.exports, thrown };
}

test('a failing registration step is thrown to the loader, and the rest is still attempted', { skip }, () => {
  const cases = [
    { armed: [['napi_create_function', 1, InvalidArg]], message: 'Failed to register function `encode`',
      code: 'InvalidArg', keys: [] },
    { armed: [['napi_create_function', 2, GenericFailure]],
      message: 'Failed to register function `encode_with_buffer`', code: 'GenericFailure', keys: ['encode'] },
    { armed: [['napi_create_function', 3, GenericFailure]], message: 'Failed to register function `decode`',
      code: 'GenericFailure', keys: ['encode', 'encodeWithBuffer'] },
    // The second failure meets a pending exception and is dropped.
    { armed: [['napi_create_function', 2, GenericFailure], ['napi_create_function', 3, InvalidArg]],
      message: 'Failed to register function `encode_with_buffer`', code: 'GenericFailure', keys: ['encode'] },
    { armed: [['napi_create_function', 1, 23]], message: 'Failed to register function `encode`',
      code: 'Unknown', keys: [] },
    { armed: [['napi_set_named_property', 1, GenericFailure]], message: 'Failed to register export `encode`',
      code: 'GenericFailure', keys: [] },
    { armed: [['napi_set_named_property', 3, InvalidArg]], message: 'Failed to register export `decode`',
      code: 'InvalidArg', keys: ['encode', 'encodeWithBuffer'] },
  ];
  for (const { armed, message, code, keys } of cases) {
    const label = JSON.stringify(armed);
    const { exports, thrown } = register(armed);
    assert.ok(thrown instanceof Error, `${label}: loading throws`);
    assert.equal(thrown.message, message, label);
    assert.equal(thrown.code, code, label);
    assert.deepEqual(Object.keys(exports), keys, label);
    assert.equal(faults.calls('napi_create_function'), 3, `${label}: every entry is attempted`);
  }
  // The same loading without faults defines all three.
  assert.deepEqual(Object.keys(register([]).exports), ['encode', 'encodeWithBuffer', 'decode']);
});

test('a failing Node-API call inside a function becomes its thrown error', { skip }, () => {
  const circular = {};
  circular.self = circular;
  const cases = [
    ['napi_get_cb_info', 1, GenericFailure, (a) => a.decode(hi(), 'utf-8'),
      'Failed to initialize napi function call.', 'GenericFailure'],
    ['napi_get_cb_info', 1, 23, (a) => a.encode('hi', 'utf-8'), 'Failed to initialize napi function call.', 'Unknown'],
    ['napi_get_cb_info', 1, 31, (a) => a.encodeWithBuffer(hi(), 'utf-8', 'latin1'),
      'Failed to initialize napi function call.', 'Unknown'],
    ['napi_create_reference', 1, InvalidArg, (a) => a.decode(hi(), 'utf-8'),
      'Failed to create reference from TypedArray', 'InvalidArg'],
    ['napi_get_typedarray_info', 1, GenericFailure, (a) => a.encodeWithBuffer(hi(), 'utf-8', 'latin1'),
      'Get TypedArray info failed', 'GenericFailure'],
    ['napi_create_string_utf8', 1, GenericFailure, (a) => a.decode(hi(), 'utf-8'),
      'Failed to create a JavaScript string from native UTF-8 text', 'GenericFailure'],
    ['napi_create_buffer_copy', 1, GenericFailure, (a) => a.encode('hi', 'utf-8'),
      'Failed to create napi buffer', 'GenericFailure'],
    ['napi_create_buffer_copy', 1, Closing, (a) => a.encodeWithBuffer(hi(), 'utf-8', 'utf-16le'),
      'Failed to create napi buffer', 'Closing'],
    // No status of the copy is answered by another way of making the Buffer.
    ['napi_create_buffer_copy', 1, NoExternalBuffersAllowed, (a) => a.encode('hi', 'latin1'),
      'Failed to create napi buffer', 'NoExternalBuffersAllowed'],
    ['napi_create_buffer', 1, GenericFailure, (a) => a.encode('', 'utf-8'),
      'Failed to create napi buffer', 'GenericFailure'],
    ['napi_create_buffer', 1, GenericFailure, (a) => a.encodeWithBuffer(new Uint8Array(0), 'utf-8', 'latin1'),
      'Failed to create napi buffer', 'GenericFailure'],
    // The label's length query (#1) succeeds, the copy (#2) fails.
    ['napi_get_value_string_utf8', 2, GenericFailure, (a) => a.decode(hi(), 'utf-8'),
      'Failed to convert napi `String` into a native string', 'GenericFailure'],
    ['napi_typeof', 1, GenericFailure, (a) => a.decode(hi(), 42), '', 'GenericFailure'],
    ['napi_coerce_to_string', 1, InvalidArg, (a) => a.decode(hi(), true), '', 'InvalidArg'],
    // #1 refuses the number as a string; #2 is the length of its coerced text.
    ['napi_get_value_string_utf8', 2, GenericFailure, (a) => a.decode(hi(), 42), '', 'GenericFailure'],
    ['napi_create_reference', 1, GenericFailure, (a) => a.encode({ toJSON() { throw new Error('x'); } }, 'utf-8'),
      'Create Error reference failed', 'GenericFailure'],
    ['napi_get_global', 1, GenericFailure, (a) => a.decode(hi(), { a: 1 }),
      'Get global object from Env failed', 'GenericFailure'],
    ['napi_get_named_property', 1, GenericFailure, (a) => a.decode(hi(), { a: 1 }),
      'Get named property failed', 'GenericFailure'],
    ['napi_get_named_property', 2, InvalidArg, (a) => a.encode([1, 2], 'utf-8'),
      'Get named property failed', 'InvalidArg'],
    ['napi_get_named_property', 1, GenericFailure, (a) => a.encode('hi', function parse() {}),
      'Get function name failed', 'GenericFailure'],
    ['napi_get_undefined', 1, GenericFailure, (a) => a.decode(hi(), { a: 1 }),
      'Get undefined value failed', 'GenericFailure'],
    ['napi_call_function', 1, GenericFailure, (a) => a.decode(hi(), circular), 'Call Function failed',
      'GenericFailure'],
    ['napi_call_function', 1, InvalidArg, (a) => a.encode({ a: 1 }, 'utf-8'), 'Call Function failed', 'InvalidArg'],
  ];
  for (const [name, nth, status, call, message, code] of cases) {
    const label = `${name} #${nth} -> ${status}, ${call}`;
    assert.throws(() => withFaults([[name, nth, status]], () => call(addon)), (err) => {
      assert.ok(err instanceof Error, label);
      assert.equal(err.message, message, label);
      assert.equal(err.code, code, label);
      return true;
    });
  }
});

test('releasing a byte view throws its failure into the call, unless one is already pending', { skip }, () => {
  const unref = 'Failed to unref ArrayBuffer reference in drop';
  const del = 'Failed to delete ArrayBuffer reference in drop';
  const cases = [
    [[['napi_reference_unref', 1, GenericFailure]], (a) => a.decode(hi(), 'utf-8'), unref, 'GenericFailure'],
    [[['napi_delete_reference', 1, InvalidArg]], (a) => a.decode(hi(), 'utf-8'), del, 'InvalidArg'],
    [[['napi_reference_unref', 1, GenericFailure]], (a) => a.encodeWithBuffer(hi(), 'utf-8', 'latin1'), unref,
      'GenericFailure'],
    // The unref failure is pending when the delete failure is thrown.
    [[['napi_reference_unref', 1, GenericFailure], ['napi_delete_reference', 1, InvalidArg]],
      (a) => a.decode(hi(), 'utf-8'), unref, 'GenericFailure'],
    // ... and when the unsupported label is thrown.
    [[['napi_delete_reference', 1, GenericFailure]], (a) => a.decode(hi(), 'no such label'), del, 'GenericFailure'],
  ];
  for (const [armed, call, message, code] of cases) {
    const label = `${JSON.stringify(armed)}, ${call}`;
    assert.throws(() => withFaults(armed, () => call(addon)), { message, code }, label);
  }
});

test('a Buffer result is a copy, and the call frees its storage before returning, whatever the outcome', {
  skip,
}, () => {
  // Results of up to 12 KiB are copied from the callback's stack room, which
  // goes as it returns; larger ones from the heap, freed before it returns.
  const stack = { copiedStorage: 1, copiedStorageFreed: 0, copiedFromStack: 1, copiesMade: 1 };
  const heap = { copiedStorage: 1, copiedStorageFreed: 1, copiedFromStack: 0, copiesMade: 1 };
  const latin1 = new Uint8Array(20000).fill(0xe9);
  const cases = [
    [(a) => a.encode('h\u00e9llo', 'utf-8'), Buffer.from('h\u00e9llo'), stack],
    [(a) => a.encode('h\u00e9llo', 'latin1'), Buffer.from([0x68, 0xe9, 0x6c, 0x6c, 0x6f]), stack],
    [(a) => a.encodeWithBuffer(new Uint8Array([0xe9, 0x41]), 'latin1', 'utf-8'), Buffer.from([0xc3, 0xa9, 0x41]), stack],
    [(a) => a.encodeWithBuffer(new Uint8Array([0xe9, 0x41]), 'latin1', 'ascii'), Buffer.from([0xe9, 0x41]), stack],
    [(a) => a.encodeWithBuffer(new Uint8Array([0xe9, 0x41]), 'latin1', 'shift_jis'), null, null],
    [(a) => a.encode('x'.repeat(70000), 'ascii'), Buffer.alloc(70000, 0x78), heap],
    [(a) => a.encode('\u00e9'.repeat(20000), 'latin1'), Buffer.from(latin1), heap],
    [(a) => a.encodeWithBuffer(latin1, 'latin1', 'utf-8'), Buffer.from('\u00e9'.repeat(20000)), heap],
    [(a) => a.encodeWithBuffer(latin1, 'latin1', 'koi8-r'), null, null],
  ];
  for (const [call, want, where] of cases) {
    if (want === null) {
      // Unmappable: no Buffer, and whatever storage was used is gone.
      assert.throws(() => withFaults([], () => call(addon)), { code: 'InvalidArg' }, `${call}`);
      assert.deepEqual(faults.counters(), { copiedStorage: 0, copiedStorageFreed: 0, copiedFromStack: 0, copiesMade: 0 },
                       `${call}`);
      continue;
    }
    const result = withFaults([], () => call(addon));
    assert.ok(Buffer.isBuffer(result), `${call}`);
    assert.deepEqual(result, want, `${call}`);
    assert.deepEqual(faults.counters(), where, `${call}`);
  }
  // A failing copy frees the storage too.
  for (const status of [GenericFailure, Closing]) {
    for (const [text, where] of [['hi', stack], ['x'.repeat(70000), heap]]) {
      assert.throws(() => withFaults([['napi_create_buffer_copy', 1, status]], () => addon.encode(text, 'utf-8')),
                    { message: 'Failed to create napi buffer' });
      assert.deepEqual(faults.counters(), { ...where, copiesMade: 0 }, `status ${status}, ${text.length} bytes`);
    }
  }
  // No bytes: an empty Buffer, with nothing to copy.
  const empty = withFaults([], () => addon.encode('', 'utf-8'));
  assert.equal(empty.length, 0);
  assert.equal(faults.calls('napi_create_buffer'), 1);
  assert.equal(faults.counters().copiedStorage, 0);
});

test('Buffer results stay intact through collections while reachable', {
  skip: skip || (typeof globalThis.gc !== 'function' && 'needs node --expose-gc'),
}, async () => {
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  faults.reset();
  const kept = [];
  for (let i = 0; i < 16; i++) {
    kept.push(i % 2 ? addon.encode(`text ${i} `.repeat(i + 1), 'utf-8')
                    : addon.encodeWithBuffer(new Uint8Array([0x41 + i, 0xe9]), 'latin1', 'utf-8'));
  }
  // Every result was copied out of the stack room, which the next call
  // writes over.
  assert.deepEqual(faults.counters(), { copiedStorage: 16, copiedStorageFreed: 0, copiedFromStack: 16, copiesMade: 16 },
                   'each result copied from the room');
  const copies = kept.map((b) => Buffer.from(b));
  // Garbage from other calls, so that the collections have work to do.
  for (let i = 0; i < 64; i++) addon.encode('y'.repeat(4096), 'utf-8');
  for (let i = 0; i < 5; i++) {
    globalThis.gc();
    await settle();
  }
  kept.forEach((b, i) => assert.deepEqual(b, copies[i], `result ${i}`));
});

// Runs `call(addon)` in a child node with the faults armed; the child prints
// the outcome as JSON.
function inChild(armed, call) {
  const script = `
    const addon = require(${JSON.stringify(addonPath)});
    for (const [name, nth, status] of ${JSON.stringify(armed)}) addon.__faults.arm(name, nth, status);
    let outcome;
    try {
      outcome = { value: String((${call})(addon)) };
    } catch (err) {
      outcome = { message: err.message, code: err.code };
    }
    process.stdout.write(JSON.stringify(outcome));`;
  const child = spawnSync(nodeCommand, ['-e', script], {
    encoding: 'utf8', timeout: 60000,
  });
  assert.ifError(child.error);
  return child;
}

// toJSON throws an Error whose cause is an object: both are held; the Error
// is thrown unchanged and the cause's reference is released by discarding.
const throwsErrorWithCause = (a) => a.encode({ toJSON() { throw new Error('boom', { cause: { x: 1 } }); } }, 'utf-8');
// toJSON throws a plain object with a cause: a new Error is built, and the
// cause's held value becomes its `cause`.
const throwsObjectWithCause = (a) => a.encode({ toJSON() { throw { cause: { x: 1 } }; } }, 'utf-8');

test('a thrown value and its cause each hold one reference, released once', { skip }, () => {
  const cases = [
    // The Error is thrown as it is; its cause's reference is released, not fetched.
    [throwsErrorWithCause, { message: 'boom', cause: { x: 1 } }, 1],
    // The outer value is fetched first, then the cause.
    [throwsObjectWithCause, { message: '[object Object]', code: 'GenericFailure', cause: { x: 1 } }, 2],
  ];
  for (const [call, want, fetches] of cases) {
    faults.reset();
    assert.throws(() => call(addon), want, `${call}`);
    assert.equal(faults.calls('napi_get_reference_value'), fetches, `${call}`);
    assert.equal(faults.calls('napi_reference_unref'), 2, `${call}`);
    assert.equal(faults.calls('napi_delete_reference'), 2, `${call}`);
  }
});

test('a byte view\'s reference is unref\'d and deleted; a refused one only deleted', { skip }, () => {
  const cases = [
    [(a) => a.decode(hi(), 'utf-8'), 1],
    [(a) => a.encodeWithBuffer(hi(), 'utf-8', 'no such label'), 1],
    [(a) => a.decode(new Uint16Array(2), 'utf-8'), 0],
    [(a) => a.decode({}, 'utf-8'), 0],
  ];
  for (const [call, unrefs] of cases) {
    faults.reset();
    try {
      call(addon);
    } catch {
      // the refusals are checked elsewhere; here only the references count
    }
    assert.equal(faults.calls('napi_create_reference'), 1, `${call}`);
    assert.equal(faults.calls('napi_reference_unref'), unrefs, `${call}`);
    assert.equal(faults.calls('napi_delete_reference'), 1, `${call}`);
  }
});

test('failures while discarding a held reference go to stderr', { skip }, () => {
  const cases = [
    [[['napi_reference_unref', 2, GenericFailure]], ['unref error reference failed: GenericFailure']],
    [[['napi_delete_reference', 2, 23]], ['delete error reference failed: Unknown']],
    [[['napi_reference_unref', 2, InvalidArg], ['napi_delete_reference', 2, Closing]],
      ['unref error reference failed: InvalidArg', 'delete error reference failed: Closing']],
  ];
  for (const [armed, lines] of cases) {
    const child = inChild(armed, throwsErrorWithCause);
    const label = `${JSON.stringify(armed)}: ${child.stderr}`;
    assert.equal(child.status, 0, label);
    assert.deepEqual(JSON.parse(child.stdout), { message: 'boom' }, label);
    assert.deepEqual(child.stderr.split('\n').filter(Boolean), lines, label);
  }
});

test('a host that fails where it never does aborts the process with a diagnostic', { skip }, () => {
  const unsupported = (a) => a.decode(new Uint8Array([0x68]), 'no such label');
  const cases = [
    [[['napi_is_exception_pending', 1, Closing]], unsupported, ['Check exception status failed', 'Closing']],
    [[['napi_is_exception_pending', 1, 23]], (a) => a.encode('hi', 42), ['Check exception status failed', 'Unknown']],
    // The unref failure is thrown first, so the label's error meets a pending exception.
    [[['napi_reference_unref', 1, GenericFailure], ['napi_get_and_clear_last_exception', 1, GenericFailure]],
      unsupported, ['Get and clear last exception failed', 'GenericFailure']],
    // Counts: the outer value is fetched, unref'd and deleted first (#1), its cause next (#2).
    [[['napi_get_reference_value', 2, GenericFailure]], throwsObjectWithCause,
      ['Converting a cause must never fail', 'fetching', 'GenericFailure']],
    [[['napi_reference_unref', 2, InvalidArg]], throwsObjectWithCause,
      ['Converting a cause must never fail', 'unreferencing', 'InvalidArg']],
    [[['napi_delete_reference', 2, Closing]], throwsObjectWithCause,
      ['Converting a cause must never fail', 'deleting', 'Closing']],
    // A thrown Error is returned as it is, unless napi_is_error fails: then
    // its cause is converted.
    [[['napi_is_error', 1, GenericFailure], ['napi_get_reference_value', 2, Closing]], throwsErrorWithCause,
      ['Converting a cause must never fail', 'fetching', 'Closing']],
  ];
  for (const [armed, call, pieces] of cases) {
    const child = inChild(armed, call);
    const label = `${JSON.stringify(armed)}: status ${child.status}, stdout ${child.stdout}, stderr ${child.stderr}`;
    assert.equal(child.signal, 'SIGABRT', label);
    assert.equal(child.stdout, '', label);
    const line = child.stderr.split('\n').find((l) => l.includes(pieces[0]));
    assert.ok(line, label);
    for (const piece of pieces) assert.ok(line.includes(piece), `${label}: ${piece}`);
  }
});

test('faults from STRICTCODEC_FAULTS hit the first registration of a process', { skip }, () => {
  const child = spawnSync(nodeCommand, ['-e', `
    try { require(${JSON.stringify(addonPath)}); } catch (err) {
      process.stdout.write(JSON.stringify({ message: err.message, code: err.code }));
    }`], {
    encoding: 'utf8', timeout: 60000,
    env: { ...process.env, STRICTCODEC_FAULTS: 'napi_set_named_property:2:9,napi_create_function:3:1' },
  });
  assert.ifError(child.error);
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(JSON.parse(child.stdout),
                   { message: 'Failed to register export `encodeWithBuffer`', code: 'GenericFailure' });
});
