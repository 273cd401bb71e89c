'use strict';
// Buffer results as a caller meets them: in memory that a collection gives
// back, also inside one synchronous stretch, and with an ArrayBuffer of
// their own that can be moved to another thread.
const test = require('node:test');
const assert = require('node:assert/strict');
const { MessageChannel, Worker, receiveMessageOnPort } = require('node:worker_threads');
const fs = require('node:fs');
const path = require('node:path');
const { addon, buildDir } = require('./helpers');

const { decode, encode, encodeWithBuffer } = addon;
const KiB = 1024;
const MiB = 1024 * KiB;

const size = 256 * KiB;
const asciiText = 'strict codec '.repeat(size / 13 + 1).slice(0, size);
const asciiBytes = Buffer.from(asciiText, 'latin1');
const latin1Bytes = Buffer.alloc(size / 2, 0xe9);  // é, two bytes each in UTF-8

// Each call gives a fresh 256 KiB result.
const producers = [
  ['encode to UTF-8', () => encode(asciiText, 'utf-8')],
  ['encode to windows-1252', () => encode(asciiText, 'windows-1252')],
  ['encodeWithBuffer between two labels of one encoding', () => encodeWithBuffer(asciiBytes, 'latin1', 'ascii')],
  ['encodeWithBuffer from windows-1252 to UTF-8', () => encodeWithBuffer(latin1Bytes, 'latin1', 'utf-8')],
];

const rounds = 2000;

// Whether rss shows 32 MiB that this process writes and holds (under
// qemu-user, for one, it stays 0).
function rssFollowsMemory() {
  const before = process.memoryUsage.rss();
  const held = Buffer.alloc(32 * MiB, 1);
  const grew = process.memoryUsage.rss() - before;
  return grew >= 16 * MiB && held[held.length - 1] === 1;
}

function whyUnmeasurable() {
  if (typeof globalThis.gc !== 'function') return 'needs node --expose-gc';
  // The sanitizers' quarantine holds freed memory back on purpose.
  if (process.env.STRICTCODEC_SANITIZED) {
    return 'the process size says nothing under AddressSanitizer, whose quarantine keeps freed memory';
  }
  if (!rssFollowsMemory()) return 'this process\'s rss does not follow the memory it holds (emulated?)';
  return false;
}
const unmeasurable = whyUnmeasurable();

// After a loop of dead 256 KiB Buffers, glibc's allocator keeps the freed
// blocks' pages: under Deno 64 to 250 MiB of them from one loop to the next
// (malloc's own count of what is in use stays at 3 MiB). The test build's
// strictcodec_trim.node hands them back before each reading, so that rss
// counts what is in use; without it, or without glibc, the warm-up loops
// below are all there is.
const heapAddon = path.join(buildDir, 'strictcodec_trim.node');
const heap = fs.existsSync(heapAddon) ? require(heapAddon) : null;

// rss after two collections and, where it can be done, a trim of the heap.
function settledRss() {
  globalThis.gc();
  globalThis.gc();
  heap?.trim();
  return process.memoryUsage.rss();
}
const trimNote = heap === null ? ' (no strictcodec_trim.node: the allocator\'s free pages count)'
  : heap.trim() === undefined ? ' (no malloc_trim here: the allocator\'s free pages count)' : '';

for (const [name, produce] of producers) {
  test(`${rounds} results of 256 KiB in one synchronous loop leave no memory behind: ${name}`, (t) => {
    if (unmeasurable) {
      t.skip(unmeasurable);
      return;
    }
    const first = produce();
    assert.equal(first.length, size);
    const edges = [first[0], first[size - 1]];
    // Where the heap cannot be trimmed, the allocator keeps what a loop of
    // dead Buffers made it take, also after a collection; the host's own
    // Buffers of the same size take that first, then a loop of the results
    // themselves, so that the growth below is mostly what the results keep.
    // Were they kept, both loops would keep all of theirs.
    for (let i = 0; i < rounds; i++) Buffer.from(asciiBytes);
    for (let i = 0; i < rounds; i++) produce();
    const before = settledRss();
    let peak = before;
    for (let i = 0; i < rounds; i++) {
      const result = produce();
      if (result.length !== size || result[0] !== edges[0] || result[size - 1] !== edges[1]) {
        assert.fail(`result ${i} differs from the first`);
      }
      if (i % 250 === 0) peak = Math.max(peak, process.memoryUsage.rss());
    }
    const grew = settledRss() - before;
    t.diagnostic(`rss growth after gc(): ${(grew / MiB).toFixed(1)} MiB (peak during the loop +${((peak - before) / MiB).toFixed(1)} MiB)${trimNote}`);
    assert.ok(grew < 64 * MiB, `rss grew by ${(grew / MiB).toFixed(1)} MiB over ${rounds} results`);
  });
}

// Moves `buffer` through a channel; gives what arrives on the other side.
function transfer(buffer) {
  const { port1, port2 } = new MessageChannel();
  try {
    port1.postMessage(buffer, [buffer]);
    return receiveMessageOnPort(port2)?.message;
  } finally {
    port1.close();
    port2.close();
  }
}

test('a result owns its whole ArrayBuffer, which transfers: detached here, whole there', () => {
  const cases = [
    ['short encode', () => encode('h\u00e9llo', 'utf-8')],
    ['encode to Shift_JIS', () => encode('\u65e5\u672c\u8a9e'.repeat(5000), 'shift_jis')],
    ['encodeWithBuffer copy', () => encodeWithBuffer(Buffer.from('abc'), 'utf-8', 'utf8')],
    ['encodeWithBuffer to UTF-16LE', () => encodeWithBuffer(latin1Bytes, 'latin1', 'utf-16le')],
  ];
  for (const [name, produce] of cases) {
    const result = produce();
    const want = Buffer.from(result);
    const arrayBuffer = result.buffer;
    assert.equal(result.byteOffset, 0, `${name}: no slice of a shared pool`);
    assert.equal(arrayBuffer.byteLength, want.length, `${name}: no slice of a shared pool`);

    const arrived = transfer(arrayBuffer);
    assert.equal(arrayBuffer.byteLength, 0, `${name}: detached on the sending side`);
    assert.equal(result.length, 0, `${name}: the Buffer sees the detached memory`);
    assert.ok(arrived instanceof ArrayBuffer, name);
    assert.deepEqual(Buffer.from(arrived), want, name);
  }
});

test('a transferred result reaches a worker thread intact', async () => {
  const result = encode('\u0416\u0438\u0437\u043d\u044c '.repeat(20000), 'windows-1251');
  const want = Buffer.from(result);
  const worker = new Worker(`
    const { parentPort } = require('node:worker_threads');
    const { decode } = require(${JSON.stringify(require.resolve('./helpers'))}).addon;
    parentPort.once('message', (bytes) => parentPort.postMessage(decode(new Uint8Array(bytes), 'windows-1251')));
  `, { eval: true });
  try {
    const reply = new Promise((resolve, reject) => {
      worker.once('message', resolve);
      worker.once('error', reject);
    });
    worker.postMessage(result.buffer, [result.buffer]);
    assert.equal(result.length, 0, 'detached on the sending side');
    assert.equal(await reply, decode(want, 'windows-1251'));
  } finally {
    await worker.terminate();
  }
});
