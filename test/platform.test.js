'use strict';
// What differs between platforms: views that start at any byte (ARM faults
// or misreads on unaligned wide loads done wrong), fast paths that must stop
// at the view's end, and the addon running in several threads at once.
const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { Worker } = require('node:worker_threads');

const addonPath = path.join(process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build'), 'strictcodec.node');
const { decode, encode, encodeWithBuffer } = require(addonPath);
// Large inputs shrink under emulation (ci/arm32.sh sets 0.05).
const scale = Number(process.env.STRICTCODEC_TEST_SCALE || 1);

// `bytes` copied into a larger buffer at `offset`, fenced by bytes that are
// malformed in every encoding used here, so a read past either end throws
// or changes the text.
function fenced(bytes, offset, fence = 0xff) {
  const backing = new Uint8Array(offset + bytes.length + 16).fill(fence);
  backing.set(bytes, offset);
  return backing.subarray(offset, offset + bytes.length);
}

test('decode reads exactly the view at every start offset', () => {
  const utf8 = new TextDecoder('utf-8', { fatal: true });
  for (let offset = 0; offset < 16; offset++) {
    for (let size = 0; size <= 48; size++) {
      const ascii = Uint8Array.from({ length: size }, (_, i) => 0x20 + ((i * 7) % 0x5f));
      assert.equal(decode(fenced(ascii, offset), 'utf-8'), utf8.decode(ascii), `ascii offset ${offset} size ${size}`);
      if (size < 2) continue;
      // "é" placed so that the first non-ASCII byte falls in every lane of a
      // 16-byte vector, and in the scalar tail.
      const mixed = ascii.slice();
      const at = (size * 5) % (size - 1);
      mixed.set([0xc3, 0xa9], at);
      assert.equal(decode(fenced(mixed, offset), 'utf-8'), utf8.decode(mixed), `mixed offset ${offset} size ${size} at ${at}`);
    }
  }
});

test('odd-offset UTF-16 and single-byte views', () => {
  const cases = [
    { label: 'utf-16le', bytes: [0x41, 0x00, 0xe9, 0x00, 0x3d, 0xd8, 0x00, 0xde], want: 'A\u00e9\u{1f600}' },
    { label: 'utf-16be', bytes: [0x00, 0x41, 0x00, 0xe9, 0xd8, 0x3d, 0xde, 0x00], want: 'A\u00e9\u{1f600}' },
    { label: 'windows-1252', bytes: [0x80, 0x41, 0x9f, 0xe9], want: '\u20acA\u0178\u00e9' },
    { label: 'x-user-defined', bytes: [0x41, 0x80, 0xff], want: 'A\uf780\uf7ff' },
  ];
  for (const { label, bytes, want } of cases) {
    for (const offset of [1, 3, 5, 7]) {
      // The fence byte 0x00 would extend a UTF-16 read past the end into a
      // different code unit, and 0xff into a different character elsewhere.
      assert.equal(decode(fenced(Uint8Array.from(bytes), offset, 0x00), label), want, `${label} at ${offset}`);
      assert.equal(decode(fenced(Uint8Array.from(bytes), offset, 0xff), label), want, `${label} at ${offset}`);
    }
  }
  // A lone high surrogate at the end of an odd-offset view stays malformed
  // even though the byte after the view would complete it.
  const backing = Uint8Array.from([0x00, 0x3d, 0xd8, 0x00, 0xde]);
  assert.throws(() => decode(backing.subarray(1, 3), 'utf-16le'), { code: 'InvalidArg' });
  // So does an odd byte count whose missing byte sits just past the view.
  assert.throws(() => decode(fenced(Uint8Array.of(0x41, 0x00, 0x42), 1, 0x00), 'utf-16le'), { code: 'InvalidArg' });
});

test('encodeWithBuffer from odd offsets matches decode then encode', () => {
  const text = 'caf\u00e9 \u00fcber \u0160koda';
  const latin2 = encode(text, 'iso-8859-2');
  for (const offset of [1, 2, 3, 9]) {
    const view = fenced(latin2, offset);
    assert.deepEqual(encodeWithBuffer(view, 'iso-8859-2', 'utf-8'), Buffer.from(text, 'utf8'));
    assert.deepEqual(encodeWithBuffer(fenced(Buffer.from(text), offset), 'utf-8', 'iso-8859-2'), latin2);
  }
});

test('a large mostly-ASCII input keeps its one non-ASCII character', () => {
  const size = Math.max(4096, Math.floor(8 * 1024 * 1024 * scale));
  const bytes = new Uint8Array(size + 3).fill(0x61);
  const at = size - 17;
  bytes.set([0xe2, 0x82, 0xac], at);
  const view = bytes.subarray(1);
  const text = decode(view, 'utf-8');
  assert.equal(text.length, size);
  assert.equal(text.indexOf('\u20ac'), at - 1);
  assert.deepEqual(encode(text, 'windows-1252').subarray(at - 2, at + 1), Buffer.from([0x61, 0x80, 0x61]));
});

const workerSource = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { decode, encode } = require(workerData.addonPath);
  const out = [];
  for (let i = 0; i < workerData.rounds; i++) {
    const text = 'w' + workerData.id + ' \\u00e9\\u20ac ' + i;
    const bytes = encode(text, 'windows-1252');
    if (decode(bytes, 'windows-1252') !== text) throw new Error('round trip failed at ' + i);
    try { decode(Uint8Array.of(0xff), 'utf-8'); out.push('no error'); } catch (e) { out.push(e.code); }
  }
  parentPort.postMessage({ id: workerData.id, codes: [...new Set(out)], last: encode('\\u20ac', 'windows-1252')[0] });
  if (workerData.hang) setInterval(() => decode(Uint8Array.of(0x41), 'utf-8'), 1);
`;

function runWorker(data) {
  const worker = new Worker(workerSource, { eval: true, workerData: { addonPath, ...data } });
  const message = new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
  const exited = new Promise((resolve) => worker.once('exit', resolve));
  return { worker, message, exited };
}

test('the addon works in several worker threads at once and after one is terminated', async () => {
  const rounds = Math.max(20, Math.floor(2000 * scale));
  const runs = [1, 2, 3].map((id) => runWorker({ id, rounds }));
  const hanging = runWorker({ id: 4, rounds: 1, hang: true });
  for (const { message } of [...runs, hanging]) {
    const got = await message;
    assert.deepEqual(got.codes, ['InvalidArg'], `worker ${got.id}`);
    assert.equal(got.last, 0x80);
  }
  // Tearing down an environment that is still calling the addon must leave
  // the other threads and this one working.
  await hanging.worker.terminate();
  assert.deepEqual(await Promise.all(runs.map(({ exited }) => exited)), [0, 0, 0]);
  assert.equal(decode(encode('\u20ac', 'windows-1252'), 'windows-1252'), '\u20ac');
  const again = runWorker({ id: 5, rounds: 5 });
  assert.deepEqual((await again.message).codes, ['InvalidArg']);
});

const { prebuildTags } = require('../lib/platform.js');

test('prebuilt tags: float ABI and ARM version decide on 32-bit ARM Linux', () => {
  const cases = [
    [{ platform: 'linux', arch: 'x64' }, ['linux-x64']],
    [{ platform: 'linux', arch: 'arm', floatAbi: 'hard', armVersion: '7' }, ['linux-arm-hf']],
    [{ platform: 'linux', arch: 'arm', floatAbi: 'hard', armVersion: '8' }, ['linux-arm-hf']],
    // An ARMv7 build would load on these and die of SIGILL.
    [{ platform: 'linux', arch: 'arm', floatAbi: 'hard', armVersion: '6' }, ['linux-armv6-hf']],
    [{ platform: 'linux', arch: 'arm', floatAbi: 'hard' }, ['linux-arm']],
    [{ platform: 'linux', arch: 'arm', floatAbi: 'softfp', armVersion: '6' }, ['linux-arm-softfp']],
    [{ platform: 'linux', arch: 'arm', floatAbi: 'soft', armVersion: '7' }, ['linux-arm-softfp']],
    [{ platform: 'linux', arch: 'arm', floatAbi: '' }, ['linux-arm']],
    [{ platform: 'linux', arch: 'arm64', floatAbi: '' }, ['linux-arm64']],
    // Android is bionic: never a linux tag, whatever the float ABI.
    [{ platform: 'android', arch: 'arm', floatAbi: 'softfp', armVersion: '7' }, ['android-arm']],
    [{ platform: 'android', arch: 'arm64' }, ['android-arm64']],
  ];
  for (const [given, want] of cases) assert.deepEqual(prebuildTags(given), want, JSON.stringify(given));
});

// A copy of the package's loader in a temporary directory, loaded in this
// process (an emulated node cannot start children) with the build-selecting
// variables hidden.
function loadStaged(t, layout) {
  const fs = require('node:fs');
  const os = require('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-loader-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const root = path.join(__dirname, '..');
  fs.mkdirSync(path.join(dir, 'lib'));
  fs.copyFileSync(path.join(root, 'index.js'), path.join(dir, 'index.js'));
  fs.copyFileSync(path.join(root, 'lib', 'platform.js'), path.join(dir, 'lib', 'platform.js'));
  for (const [file, content] of Object.entries(layout)) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    if (content === 'addon') fs.copyFileSync(addonPath, path.join(dir, file));
    else fs.writeFileSync(path.join(dir, file), content);
  }
  const saved = { ...process.env };
  delete process.env.STRICTCODEC_BUILD_DIR;
  delete process.env.STRICTCODEC_ADDON;
  try {
    const loaded = require(path.join(dir, 'index.js'));
    const nodes = Object.keys(require.cache).filter((f) => f.startsWith(dir) && f.endsWith('.node'));
    return { loaded, nodes: nodes.map((f) => path.relative(dir, f)) };
  } finally {
    Object.assign(process.env, saved);
  }
}

test('the loader takes this platform\'s prebuilt, else the local build, else names what it looked for', async (t) => {
  const tag = prebuildTags()[0];
  const prebuilt = `prebuilds/${tag}/strictcodec.node`;

  await t.test('prebuilt first', (t) => {
    const { loaded, nodes } = loadStaged(t, { [prebuilt]: 'addon', 'build/strictcodec.node': 'addon' });
    assert.deepEqual(nodes, [prebuilt]);
    assert.equal(loaded.decode(Uint8Array.of(0x80), 'windows-1252'), '\u20ac');
  });
  await t.test('a prebuilt that does not load falls through to the build', (t) => {
    const { loaded, nodes } = loadStaged(t, { [prebuilt]: 'not an ELF file', 'build/strictcodec.node': 'addon' });
    assert.deepEqual(nodes, ['build/strictcodec.node']);
    assert.equal(typeof loaded.encodeWithBuffer, 'function');
  });
  await t.test('nothing fits', (t) => {
    assert.throws(() => loadStaged(t, { 'prebuilds/other-tag/strictcodec.node': 'addon' }), (err) => {
      assert.match(err.message, new RegExp(`no native addon loads for ${process.platform}-${process.arch}`));
      assert.ok(err.message.includes(`${path.join('prebuilds', tag, 'strictcodec.node')}: not found`), err.message);
      assert.ok(err.message.includes(`${path.join('build', 'strictcodec.node')}: not found`), err.message);
      assert.match(err.message, /npm rebuild strictcodec/);
      return true;
    });
  });
});
