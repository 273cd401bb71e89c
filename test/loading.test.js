'use strict';
const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { Worker } = require('node:worker_threads');
const { addon, addonPath, hex } = require('./helpers');

const NAMES = ['encode', 'encodeWithBuffer', 'decode'];

// Calls every function once; the results show that the objects work.
function exercise(m) {
  return {
    decode: m.decode(new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0x69]), ' Latin1'),
    encode: hex(m.encode('\u00e9', 'latin1')),
    encodeWithBuffer: hex(m.encodeWithBuffer(new Uint8Array([0xe9]), 'latin1', 'utf-8')),
  };
}
const EXPECTED = { decode: 'hi', encode: 'E9', encodeWithBuffer: 'C3 A9' };

test('the exports are the three functions, in order, each named after its property', () => {
  assert.deepEqual(Reflect.ownKeys(addon), NAMES);
  for (const name of NAMES) {
    const fn = addon[name];
    assert.equal(typeof fn, 'function', name);
    assert.equal(fn.name, name);
    const desc = Object.getOwnPropertyDescriptor(addon, name);
    assert.equal(desc.enumerable, true, `${name} is enumerable`);
  }
  assert.deepEqual(exercise(addon), EXPECTED);
});

test('the module entry fills and returns the very exports object it was given', () => {
  const given = { before: 1 };
  const module = { exports: given };
  process.dlopen(module, addonPath);
  assert.equal(module.exports, given);
  assert.deepEqual(Reflect.ownKeys(given), ['before', ...NAMES]);
  for (const name of NAMES) {
    assert.notEqual(given[name], addon[name], `${name} is a new function object`);
    assert.equal(given[name].name, name);
  }
  assert.deepEqual(exercise(given), EXPECTED);
});

test('worker environments get working functions of their own and leave ours untouched', async () => {
  const before = NAMES.map((name) => addon[name]);
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const m = require(workerData.addonPath);
    const hex = (v) => Array.from(v, (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    // Buffers still alive when the worker ends are freed at its teardown.
    globalThis.kept = [
      m.encode('\u00e9'.repeat(4096), 'latin1'),
      m.encodeWithBuffer(new Uint8Array(4096), 'utf-8', 'utf-16le'),
    ];
    let refused;
    try { m.decode(new Uint8Array(1), 42); } catch (err) { refused = { code: err.code, message: err.message }; }
    parentPort.postMessage({
      keys: Reflect.ownKeys(m),
      names: Reflect.ownKeys(m).map((k) => m[k].name),
      decode: m.decode(new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0x69]), ' Latin1'),
      encode: hex(m.encode('\\u00e9', 'latin1')),
      encodeWithBuffer: hex(m.encodeWithBuffer(new Uint8Array([0xe9]), 'latin1', 'utf-8')),
      refused,
    });
  `;
  // Two at once: registrations may run on several threads at the same time.
  const run = () => {
    const worker = new Worker(source, { eval: true, workerData: { addonPath } });
    return Promise.all([
      new Promise((resolve, reject) => {
        worker.once('message', resolve);
        worker.once('error', reject);
      }),
      new Promise((resolve) => worker.once('exit', resolve)),
    ]).then(([message]) => message);
  };
  const messages = await Promise.all([run(), run()]);
  for (const message of messages) {
    assert.deepEqual(message, {
      keys: NAMES,
      names: NAMES,
      ...EXPECTED,
      refused: {
        code: 'StringExpected',
        message: 'Failed to convert JavaScript value `Number 42 ` into a native string',
      },
    });
  }
  assert.deepEqual(NAMES.map((name) => addon[name]), before);
  assert.deepEqual(exercise(addon), EXPECTED);
});

test('the package entry re-exports the addon functions unchanged', () => {
  const saved = process.env.STRICTCODEC_ADDON;
  process.env.STRICTCODEC_ADDON = addonPath;
  try {
    const entry = require(path.join(__dirname, '..', 'index.js'));
    assert.deepEqual(Reflect.ownKeys(entry), NAMES);
    for (const name of NAMES) assert.equal(entry[name], addon[name], name);
  } finally {
    if (saved === undefined) delete process.env.STRICTCODEC_ADDON;
    else process.env.STRICTCODEC_ADDON = saved;
  }
});
