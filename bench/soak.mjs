#!/usr/bin/env node
// Soak: many mixed calls of decode, encode and encodeWithBuffer with random
// inputs, labels and argument kinds, each result checked against a second
// path, while process memory is sampled after collections, all in one
// synchronous stretch. The same then runs in worker threads at once, each
// checking its own results. Fails
// (exit 1) on a wrong result or on memory that keeps growing.
//   node --expose-gc bench/soak.mjs [--calls N] [--seconds S] [--workers W] [--seed X] [--no-memory]
// --no-memory checks results only (under AddressSanitizer, whose quarantine
// holds freed memory back, the process size says nothing about leaks).
// --calls is for the single-threaded run and is split among the workers;
// --seconds bounds each of the two runs.
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const file = fileURLToPath(import.meta.url);
const root = path.resolve(path.dirname(file), '..');

if (isMainThread && typeof globalThis.gc !== 'function') {
  const run = spawnSync(process.execPath, ['--expose-gc', file, ...process.argv.slice(2)], { stdio: 'inherit' });
  process.exit(run.status ?? 1);
}

const require = createRequire(import.meta.url);
const buildDir = process.env.STRICTCODEC_BUILD_DIR || path.join(root, 'build');
const addon = require(path.join(buildDir, 'strictcodec.node'));

// Labels with the encoding they name; a label of the same encoding as
// another makes encodeWithBuffer copy the bytes unchanged.
const NAMES = [
  'UTF-8', 'IBM866', 'ISO-8859-2', 'ISO-8859-3', 'ISO-8859-4', 'ISO-8859-5', 'ISO-8859-6', 'ISO-8859-7',
  'ISO-8859-8', 'ISO-8859-8-I', 'ISO-8859-10', 'ISO-8859-13', 'ISO-8859-14', 'ISO-8859-15', 'ISO-8859-16',
  'KOI8-R', 'KOI8-U', 'macintosh', 'windows-874', 'windows-1250', 'windows-1251', 'windows-1252',
  'windows-1253', 'windows-1254', 'windows-1255', 'windows-1256', 'windows-1257', 'windows-1258',
  'x-mac-cyrillic', 'GBK', 'gb18030', 'Big5', 'EUC-JP', 'ISO-2022-JP', 'Shift_JIS', 'EUC-KR', 'replacement',
  'UTF-16BE', 'UTF-16LE', 'x-user-defined',
];
const LABELS = [
  ...NAMES.map((name) => [name, name]),
  [' utf8 ', 'UTF-8'], ['LATIN1', 'windows-1252'], ['ascii', 'windows-1252'], ['\tsjis', 'Shift_JIS'],
  ['csiso2022kr', 'replacement'], ['unicodefffe', 'UTF-16BE'], ['utf-16', 'UTF-16LE'], ['x-gbk', 'GBK'],
  ['ks_c_5601-1987', 'EUC-KR'], ['big5-hkscs', 'Big5'], ['cp1251', 'windows-1251'],
];
const UNSUPPORTED = ['utf-7', 'latin-1', '', 'utf\0-8', 'x-user-defined\ud800'];
const BOMS = [Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from([0xff, 0xfe]), Buffer.from([0xfe, 0xff])];
const outputOf = (name) => (name === 'replacement' || name.startsWith('UTF-16') ? 'UTF-8' : name);

function prng(seed) {
  let s = (seed >>> 0) || 0x9e3779b9;
  return () => {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    return (s >>> 0) / 4294967296;
  };
}

function makeCaller(random) {
  const int = (n) => Math.floor(random() * n);
  const pick = (list) => list[int(list.length)];

  // Mostly short inputs, sometimes ASCII-only runs, now and then a long one.
  function randomBytes() {
    const length = random() < 0.02 ? 256 + int(8192) : int(48);
    const bytes = Buffer.allocUnsafe(length);
    const asciiOnly = random() < 0.3;
    for (let i = 0; i < length; ++i) bytes[i] = asciiOnly ? 0x20 + int(0x5f) : int(256);
    // Now and then a byte order mark, which overrides the label.
    if (random() < 0.05) return Buffer.concat([pick(BOMS), bytes]);
    return bytes;
  }
  // Argument kinds that all hold the same bytes.
  function asArgument(bytes) {
    switch (int(4)) {
      case 0: return bytes;
      case 1: {
        const view = new Uint8Array(new ArrayBuffer(bytes.length + 7), 3, bytes.length);
        view.set(bytes);
        return view;
      }
      case 2: {
        const view = new Uint8Array(new SharedArrayBuffer(bytes.length + 1), 1);
        view.set(bytes);
        return view;
      }
      default: return Uint8Array.from(bytes);
    }
  }
  function randomText() {
    const length = random() < 0.02 ? 1000 + int(4000) : int(24);
    let text = '';
    for (let i = 0; i < length; ++i) {
      const r = random();
      if (r < 0.5) text += String.fromCharCode(0x20 + int(0x5f));
      else if (r < 0.7) text += String.fromCharCode(0x80 + int(0x780));
      else if (r < 0.9) text += String.fromCharCode(0x3000 + int(0x6000));
      else if (r < 0.97) text += String.fromCodePoint(0x10000 + int(0x100000));
      else text += String.fromCharCode(0xd800 + int(0x800));  // lone surrogates now and then
    }
    return text;
  }
  // What decoding an encoder's output gives back (the Japanese encoders
  // write a few code points as others), or null when not predictable here.
  function roundTrip(text, name) {
    let want = text.toWellFormed();
    if (name === 'EUC-JP' || name === 'Shift_JIS') want = want.replace(/\u00a5/g, '\\').replace(/\u203e/g, '~');
    if (name === 'EUC-JP' || name === 'Shift_JIS' || name === 'ISO-2022-JP') want = want.replace(/\u2212/g, '\uff0d');
    if (name === 'ISO-2022-JP' && /[\uff61-\uff9f]/.test(want)) return null;
    // Rows that the gb18030 encoder writes as other characters' bytes.
    if ((name === 'gb18030' || name === 'GBK') && /[\ue78d-\ue796\ue81e\ue826\ue82b\ue82c\ue832\ue843\ue854\ue864]/.test(want)) return null;
    return want;
  }
  const startsWithBom = (b) => (b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf) ||
    (b[0] === 0xff && b[1] === 0xfe) || (b[0] === 0xfe && b[1] === 0xff);

  function attempt(fn) {
    try {
      return { value: fn() };
    } catch (error) {
      return { error };
    }
  }
  function expectError(got, message, where) {
    if (!got.error || got.error.code !== 'InvalidArg' || got.error.message !== message) {
      throw new Error(`${where}: expected InvalidArg "${message}", got ${got.error ? `${got.error.code} ${got.error.message}` : 'a result'}`);
    }
  }
  const fail = (where, detail) => { throw new Error(`${where}: ${detail}`); };

  function decodeCase() {
    const [label, name] = pick(LABELS);
    const bytes = randomBytes();
    const where = `decode(${bytes.toString('hex')}, ${JSON.stringify(label)})`;
    const got = attempt(() => addon.decode(asArgument(bytes), label));
    const lenient = addon.encodeWithBuffer(asArgument(bytes), label, name === 'UTF-8' ? 'UTF-16LE' : 'utf-8');
    if (got.error) {
      expectError(got, `Decoding from ${label} to UTF-8 had unmappable characters`, where);
      if (!lenient.includes(Buffer.from('\ufffd'))) fail(where, 'refused, yet the lenient path shows no U+FFFD');
    } else if (!lenient.equals(Buffer.from(got.value))) {
      fail(where, `lenient path gives ${lenient.toString('hex')}`);
    }
  }

  function encodeCase() {
    const [label, name] = pick(LABELS);
    const text = randomText();
    const where = `encode(${JSON.stringify(text)}, ${JSON.stringify(label)})`;
    const got = attempt(() => addon.encode(text, label));
    const viaBytes = attempt(() => addon.encodeWithBuffer(Buffer.from(text), 'utf-8', label));
    if (got.error) {
      expectError(got, `Encoding UTF-8 to ${label} had unmappable characters`, where);
      expectError(viaBytes, `Encoding from utf-8 to ${label} had unmappable characters`, where);
      return;
    }
    if (viaBytes.error || !viaBytes.value.equals(got.value)) fail(where, 'encodeWithBuffer from UTF-8 differs');
    const want = roundTrip(text, outputOf(name));
    if (want !== null && !startsWithBom(got.value)) {
      const back = addon.decode(got.value, outputOf(name));
      if (back !== want) fail(where, `decodes back to ${JSON.stringify(back)}`);
    }
  }

  function transcodeCase() {
    const [from, fromName] = pick(LABELS);
    const [to, toName] = pick(LABELS);
    const bytes = randomBytes();
    const where = `encodeWithBuffer(${bytes.toString('hex')}, ${JSON.stringify(from)}, ${JSON.stringify(to)})`;
    const got = attempt(() => addon.encodeWithBuffer(asArgument(bytes), from, to));
    if (fromName === toName) {
      if (got.error || !got.value.equals(bytes)) fail(where, 'same encoding must copy the bytes');
      return;
    }
    const decoded = attempt(() => addon.decode(bytes, from));
    if (decoded.error) return;  // U+FFFD met the encoder: checked by the decode case
    const encoded = attempt(() => addon.encode(decoded.value, to));
    if (encoded.error) {
      expectError(got, `Encoding from ${from} to ${to} had unmappable characters`, where);
    } else if (got.error || !got.value.equals(encoded.value)) {
      fail(where, 'differs from encode(decode(...))');
    }
  }

  function refusedCase() {
    const label = pick(UNSUPPORTED);
    const got = attempt(() => pick([
      () => addon.decode(Buffer.from('x'), label),
      () => addon.encode('x', label),
      () => addon.encodeWithBuffer(Buffer.from('x'), 'utf-8', label),
    ])());
    expectError(got, `Unsupported encoding label: ${label.toWellFormed()}`, `label ${JSON.stringify(label)}`);
    const wrongKind = attempt(() => addon.decode(pick([42, {}, new Uint16Array(2), 'text']), 'utf-8'));
    if (!wrongKind.error || typeof wrongKind.error.code !== 'string') fail('wrong argument kind', 'accepted');
  }

  // Each case makes several calls; `calls` counts them all.
  const cases = [[decodeCase, 2], [encodeCase, 3], [transcodeCase, 3], [refusedCase, 2]];
  return () => {
    const r = random();
    const [run, calls] = cases[r < 0.3 ? 0 : r < 0.6 ? 1 : r < 0.92 ? 2 : 3];
    run();
    return calls;
  };
}

// A result's memory goes back at a collection, so the calls run as one
// synchronous stretch, as a batch job's loop does: no yield to the event
// loop between calls or at the samples.
function sample() {
  globalThis.gc();
  const { rss, external, arrayBuffers } = process.memoryUsage();
  return { rss, external, arrayBuffers };
}

// Runs calls until the count or the time is reached; memory is sampled
// after a collection at 40 evenly spaced points.
function soak({ calls, seconds, seed }) {
  const call = makeCaller(prng(seed));
  const deadline = Date.now() + seconds * 1000;
  const every = Math.max(1, Math.floor(calls / 40));
  const samples = [sample()];
  let done = 0;
  let next = every;
  while (done < calls && Date.now() < deadline) {
    done += call();
    if (done >= next) {
      samples.push(sample());
      next += every;
    }
  }
  samples.push(sample());
  return { done, samples };
}

const MiB = 1024 * 1024;
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// Growth from the second quarter of the samples to the last one.
function growth(samples, key) {
  const n = samples.length;
  const second = samples.slice(Math.floor(n / 4), Math.max(Math.floor(n / 4) + 1, Math.floor(n / 2))).map((s) => s[key]);
  const last = samples.slice(Math.floor((3 * n) / 4)).map((s) => s[key]);
  return median(last) - median(second);
}

// Noise allowances: the allocator and V8 keep some slack of their own.
const LIMITS = { rss: (base) => Math.max(16 * MiB, base * 0.1), external: () => 2 * MiB };

let memory = true;

function judge(samples, keys, label) {
  const problems = [];
  if (!memory) return problems;
  for (const key of keys) {
    const grew = growth(samples, key);
    const allowed = LIMITS[key](samples[0][key]);
    const values = samples.map((s) => s[key]);
    console.log(`  ${label} ${key}: start ${(values[0] / MiB).toFixed(1)} MiB, peak ${(Math.max(...values) / MiB).toFixed(1)} MiB, ` +
                `end ${(values.at(-1) / MiB).toFixed(1)} MiB, growth Q2->Q4 ${(grew / MiB).toFixed(2)} MiB (allowed ${(allowed / MiB).toFixed(1)})`);
    if (grew > allowed) problems.push(`${label} ${key} grew by ${(grew / MiB).toFixed(2)} MiB`);
  }
  return problems;
}

if (!isMainThread) {
  try {
    const result = soak(workerData);
    parentPort.postMessage({ done: result.done, samples: result.samples });
  } catch (err) {
    parentPort.postMessage({ error: err.stack });
  }
} else {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 ? Number(args[i + 1]) : fallback;
  };
  const calls = option('--calls', 1_000_000);
  const seconds = option('--seconds', 120);
  const workers = option('--workers', 8);
  const seed = option('--seed', Date.now() % 2 ** 31);
  memory = !args.includes('--no-memory');
  console.log(`soak: ${calls} calls, ${workers} workers, at most ${seconds}s per run, seed ${seed}, addon ${buildDir}`);

  const problems = [];
  const unjudged = [];
  let started = Date.now();
  try {
    const single = soak({ calls, seconds, seed });
    console.log(`single thread: ${single.done} calls in ${((Date.now() - started) / 1000).toFixed(1)}s`);
    problems.push(...judge(single.samples, ['rss', 'external'], 'main'));
  } catch (err) {
    problems.push(`main: ${err.message}`);
  }

  if (workers > 0) {
    started = Date.now();
    const rss = [];
    const timer = setInterval(() => rss.push({ rss: process.memoryUsage().rss }), 25);
    const results = await Promise.all(Array.from({ length: workers }, (_, i) => new Promise((resolve) => {
      const worker = new Worker(file, {
        workerData: { calls: Math.ceil(calls / workers), seconds, seed: seed + i + 1 },
      });
      worker.once('message', resolve);
      worker.once('error', (err) => resolve({ error: err.stack }));
    })));
    clearInterval(timer);
    let total = 0;
    results.forEach((result, i) => {
      if (result.error) problems.push(`worker ${i}: ${result.error}`);
      else {
        total += result.done;
        problems.push(...judge(result.samples, ['external'], `worker ${i}`));
      }
    });
    console.log(`${workers} workers: ${total} calls in ${((Date.now() - started) / 1000).toFixed(1)}s`);
    if (rss.length >= 8) problems.push(...judge(rss, ['rss'], 'process during workers'));
    else if (memory) unjudged.push(`process rss during workers (${rss.length} samples, too few)`);
  }

  if (problems.length) {
    console.error(`soak FAILED:\n  ${problems.join('\n  ')}`);
    process.exit(1);
  }
  const judged = !memory ? ' (memory not judged)'
    : unjudged.length ? `, memory flat where judged (not judged: ${unjudged.join(', ')})` : ', memory flat';
  console.log(`soak: every result matched${judged}`);
}
