#!/usr/bin/env node
// Side-by-side throughput of decode, encode and encodeWithBuffer against the
// peers installed as dev dependencies and against the floors every call pays
// (making a string from UTF-8, taking a string as UTF-8, copying the bytes),
// both as JavaScript reaches them and as the functions must, through
// Node-API (bench/floor/floor.cpp, built beside the addon).
//
//   node bench/run.mjs [--quick] [--fn decode,encode,encodeWithBuffer]
//                      [--enc shift_jis,utf-8>gbk,...] [--size 32B,4KiB,1MiB]
//                      [--rounds N] [--batch-ms MS] [--out FILE.md] [--chart FILE.svg | --no-chart]
//                      [--baseline NAME=ADDON.node,...] [--texts K | --same-text]
//
// The 32 B and 4 KiB rows call each competitor on K distinct texts in turn
// (DISTINCT_TEXTS in texts.mjs, where the count is explained, unless --texts
// says otherwise; texts.mjs's makeTexts): on one text called over and over,
// the processor learns the outcome of every branch of the loops that convert
// it, which no user's text gives it, and branching code (the host's own
// conversions among it) looks faster than it is.
// --same-text times those rows on their one text, as earlier results did.
// A 1 MiB row has one text, too long to be learned.
//
// --baseline times other builds of the addon (an earlier revision, say) as
// competitors of each row, interleaved with the others, so that a before and
// after comparison sees the same machine noise; bench/before-after.mjs
// makes its table from the JSON such a run leaves.
// Every competitor's result is compared with the expected result (see
// texts.mjs) before it is timed. A peer that disagrees is shown, marked, and
// left out of the comparison; a strictcodec row that disagrees is marked too.
// Competitors of one row run in interleaved rounds, each a batch of calls,
// so machine noise hits them alike; the tables give medians over rounds.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { CASES, DISTINCT_TEXTS, SIZES, TRANSCODES, materials, referenceEncode, referenceNote } from './texts.mjs';
import { renderChart } from './chart.mjs';
import { roundOrders } from './rounds.mjs';

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const opts = { quick: false, fn: null, enc: null, size: null, rounds: null, batchMs: null, out: null, chart: undefined,
                 baselines: [], texts: DISTINCT_TEXTS };
  const list = (v) => v.split(',').map((s) => s.trim()).filter(Boolean);
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--quick') opts.quick = true;
    else if (a === '--fn') opts.fn = list(value());
    else if (a === '--enc') opts.enc = list(value());
    else if (a === '--size') opts.size = list(value());
    else if (a === '--rounds') opts.rounds = Number(value());
    else if (a === '--batch-ms') opts.batchMs = Number(value());
    else if (a === '--out') opts.out = path.resolve(value());
    else if (a === '--chart') opts.chart = path.resolve(value());
    else if (a === '--no-chart') opts.chart = null;
    else if (a === '--texts') opts.texts = Number(value());
    else if (a === '--same-text') opts.texts = 1;
    else if (a === '--baseline') {
      for (const item of list(value())) {
        const eq = item.indexOf('=');
        if (eq <= 0) throw new Error(`--baseline takes NAME=ADDON.node, got ${item}`);
        opts.baselines.push({ name: `baseline ${item.slice(0, eq)}`, file: path.resolve(item.slice(eq + 1)) });
      }
    }
    else if (a === '--help' || a === '-h') {
      console.log(fs.readFileSync(fileURLToPath(import.meta.url), 'utf8').split('\n').slice(1, 12).join('\n'));
      process.exit(0);
    } else throw new Error(`unknown option ${a}`);
  }
  if (!Number.isInteger(opts.texts) || opts.texts < 1) throw new Error('--texts takes a positive integer');
  return opts;
}

function loadStrictcodec() {
  if (!process.env.STRICTCODEC_ADDON && process.env.STRICTCODEC_BUILD_DIR) {
    process.env.STRICTCODEC_ADDON = path.join(process.env.STRICTCODEC_BUILD_DIR, 'strictcodec.node');
  }
  return require(path.join(root, 'index.js'));
}

// ---------------------------------------------------------------- competitors

const sc = loadStrictcodec();
const iconv = require('iconv-lite');
const exodusUtf8 = require('@exodus/bytes/utf8.js');
const exodusUtf16 = require('@exodus/bytes/utf16.js');
const exodusSingle = require('@exodus/bytes/single-byte.js');
const exodusMulti = require('@exodus/bytes/multi-byte.js');

const PEERS = ['TextDecoder', 'iconv-lite', '@exodus/bytes'];
const FLOOR_TITLES = {
  'utf8 string': 'floor: Buffer#toString(utf8)',
  'utf8 bytes': 'floor: Buffer.from(text, utf8)',
  'copy': 'floor: copy (slice)',
  'Node-API': 'floor: Node-API calls',
};

// The Node-API calls of each function without a conversion; absent when the
// build has no strictcodec_floor.node (then its columns show —).
function loadNapiFloor() {
  const dir = process.env.STRICTCODEC_BUILD_DIR || path.join(root, 'build');
  try {
    return require(path.join(dir, 'strictcodec_floor.node'));
  } catch {
    console.error(`run.mjs: no strictcodec_floor.node in ${dir}; the Node-API floor is left out`);
    return null;
  }
}
const napiFloor = loadNapiFloor();
// The floor each function's ratio is taken against.
const FLOOR_OF = { decode: 'utf8 string', encode: 'utf8 bytes', encodeWithBuffer: 'copy' };

const SINGLE_BYTE = new Set(['windows-1251', 'windows-1253']);

function exodusDecoder(label) {
  if (label === 'utf-8') return exodusUtf8.utf8toString;
  if (label === 'utf-16le') return (b) => exodusUtf16.utf16toString(b, 'uint8-le');
  if (label === 'windows-1252') return exodusSingle.windows1252toString;
  if (SINGLE_BYTE.has(label)) return exodusSingle.createSinglebyteDecoder(label);
  return exodusMulti.createMultibyteDecoder(label);
}

function exodusEncoder(label) {
  if (label === 'utf-8') return exodusUtf8.utf8fromString;
  if (label === 'windows-1252') return exodusSingle.windows1252fromString;
  if (SINGLE_BYTE.has(label)) return exodusSingle.createSinglebyteEncoder(label);
  return exodusMulti.createMultibyteEncoder(label);
}

function textDecoder(label) {
  try {
    const d = new TextDecoder(label, { fatal: true });
    return (b) => d.decode(b);
  } catch {
    return null;
  }
}

const iconvHas = (label) => iconv.encodingExists(label);
// On a plain Uint8Array view, so that slice allocates no Buffer subclass.
const plainView = (b) => new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
const copier = (b) => {
  const view = plainView(b);
  return () => view.slice();
};

// A competitor of a row on several inputs: each call takes the next input,
// from the first on, and wraps around.
const each = (inputs, f) => {
  let i = -1;
  const last = inputs.length - 1;
  return () => f(inputs[i = i === last ? 0 : i + 1]);
};
const meanLength = (list) => Math.round(list.reduce((sum, b) => sum + b.length, 0) / list.length);

// Rows: { fn, id, size, texts, inputBytes, expected: [one per input], expectedOf: { name: [...] },
//         competitors: Map(name -> fn) }; a competitor's k-th call after the
// first k answers for input k.
function buildRows(opts) {
  const rows = [];
  const baselines = opts.baselines.map((b) => ({ name: b.name, addon: require(b.file) }));
  const sizes = Object.entries(SIZES).filter(([n]) => !opts.size || opts.size.includes(n));
  // Distinct texts for the short rows; a 1 MiB text is one.
  const textsOf = (size) => (size >= 1 << 20 ? 1 : opts.texts);
  const want = (fn, id, label) => (!opts.fn || opts.fn.includes(fn)) &&
    (!opts.enc || opts.enc.includes(id) || (label && opts.enc.includes(label)));

  for (const c of CASES) {
    for (const [sizeName, size] of sizes) {
      const ms = materials(c.script, c.label, size, textsOf(size));
      const label = c.label;
      const texts = ms.map((m) => m.text);
      if (want('decode', c.id, label)) {
        const bytes = ms.map((m) => m.bytes);
        const cs = new Map();
        cs.set('strictcodec', each(bytes, (b) => sc.decode(b, label)));
        for (const base of baselines) cs.set(base.name, each(bytes, (b) => base.addon.decode(b, label)));
        const td = textDecoder(label);
        if (td) cs.set('TextDecoder', each(bytes, td));
        if (iconvHas(label)) cs.set('iconv-lite', each(bytes, (b) => iconv.decode(b, label)));
        const ex = exodusDecoder(label);
        cs.set('@exodus/bytes', each(bytes, ex));
        const utf8 = ms.map((m) => m.utf8);
        cs.set('utf8 string', each(utf8, (u) => u.toString('utf8')));
        if (napiFloor) cs.set('Node-API', each(utf8, (u) => napiFloor.string(u, label)));
        cs.set('copy', each(bytes.map(copier), (copy) => copy()));
        rows.push({ fn: 'decode', id: c.id, size: sizeName, texts: ms.length, inputBytes: meanLength(bytes),
                    expected: texts, expectedOf: { 'copy': bytes }, competitors: cs });
      }
      // encode(text, 'utf-16le') writes UTF-8 (its output encoding): that is the utf-8 row.
      if (label !== 'utf-16le' && want('encode', c.id, label)) {
        const expected = texts.map((t) => referenceEncode(t, label));
        const cs = new Map();
        cs.set('strictcodec', each(texts, (t) => sc.encode(t, label)));
        for (const base of baselines) cs.set(base.name, each(texts, (t) => base.addon.encode(t, label)));
        if (label === 'utf-8') {
          const te = new TextEncoder();
          cs.set('TextEncoder', each(texts, (t) => te.encode(t)));
        }
        if (iconvHas(label)) cs.set('iconv-lite', each(texts, (t) => iconv.encode(t, label)));
        const ex = exodusEncoder(label);
        cs.set('@exodus/bytes', each(texts, ex));
        cs.set('utf8 bytes', each(texts, (t) => Buffer.from(t, 'utf8')));
        if (napiFloor) cs.set('Node-API', each(texts, (t) => napiFloor.text(t, label)));
        cs.set('copy', each(expected.map(copier), (copy) => copy()));
        const utf8 = ms.map((m) => m.utf8);
        rows.push({ fn: 'encode', id: c.id, size: sizeName, texts: ms.length, inputBytes: meanLength(utf8), expected,
                    expectedOf: { 'utf8 bytes': utf8, 'Node-API': utf8 }, competitors: cs });
      }
    }
  }

  for (const t of TRANSCODES) {
    if (!want('encodeWithBuffer', t.id)) continue;
    for (const [sizeName, size] of sizes) {
      const ms = materials(t.script, t.from, size, textsOf(size));
      const src = ms.map((m) => m.bytes);
      const expected = ms.map((m) => referenceEncode(m.text, t.to));
      const { from, to } = t;
      const cs = new Map();
      cs.set('strictcodec', each(src, (b) => sc.encodeWithBuffer(b, from, to)));
      for (const base of baselines) cs.set(base.name, each(src, (b) => base.addon.encodeWithBuffer(b, from, to)));
      const td = textDecoder(from);
      if (td && to === 'utf-8') cs.set('TextDecoder', each(src, (b) => Buffer.from(td(b), 'utf8')));
      if (iconvHas(from) && iconvHas(to)) cs.set('iconv-lite', each(src, (b) => iconv.encode(iconv.decode(b, from), to)));
      const exd = exodusDecoder(from);
      const exe = exodusEncoder(to);
      cs.set('@exodus/bytes', each(src, (b) => exe(exd(b))));
      if (napiFloor) cs.set('Node-API', each(src, (b) => napiFloor.buffer(b, from, to)));
      cs.set('copy', each(src.map(copier), (copy) => copy()));
      rows.push({ fn: 'encodeWithBuffer', id: t.id, size: sizeName, texts: ms.length, inputBytes: meanLength(src),
                  expected, expectedOf: { 'copy': src, 'Node-API': src }, competitors: cs });
    }
  }
  return rows;
}

// ---------------------------------------------------------------- checking

function sameResult(got, want) {
  if (typeof want === 'string') return got === want;
  if (!(got instanceof Uint8Array)) return false;
  if (got.length !== want.length) return false;
  return Buffer.from(got.buffer, got.byteOffset, got.byteLength).equals(want);
}

function describeMismatch(got, want) {
  if (typeof want === 'string') {
    if (typeof got !== 'string') return `gave ${typeof got}`;
    let i = 0;
    while (i < got.length && got[i] === want[i]) ++i;
    return `differs at char ${i}`;
  }
  if (!(got instanceof Uint8Array)) return `gave ${typeof got}`;
  let i = 0;
  while (i < got.length && got[i] === want[i]) ++i;
  return `differs at byte ${i}`;
}

// Null when the competitor gives the expected result for each of the row's
// inputs (its first calls take them in order), else why not.
function check(row, name, fn) {
  const wants = row.expectedOf[name] ?? row.expected;
  for (let k = 0; k < wants.length; ++k) {
    let got;
    try {
      got = fn();
    } catch (err) {
      return { thrown: true, why: `throws: ${String(err.message).split('\n')[0].slice(0, 80)}` };
    }
    if (!sameResult(got, wants[k])) {
      return { thrown: false, why: `${describeMismatch(got, wants[k])}${wants.length > 1 ? ` (text ${k + 1})` : ''}` };
    }
  }
  return null;
}

// ---------------------------------------------------------------- timing

let sink;
function batch(fn, n) {
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < n; ++i) sink = fn();
  return Number(process.hrtime.bigint() - t0) / n;
}

function batchThrowing(fn, n) {
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < n; ++i) {
    try {
      sink = fn();
    } catch (err) {
      sink = err;
    }
  }
  return Number(process.hrtime.bigint() - t0) / n;
}

// Calls per batch so that a batch takes about `ms`.
function calibrate(run, fn, ms) {
  let n = 1;
  for (;;) {
    const t0 = process.hrtime.bigint();
    run(fn, n);
    const elapsed = Number(process.hrtime.bigint() - t0) / 1e6;
    if (elapsed >= ms / 4 || n >= 1 << 24) return Math.max(1, Math.round(n * ms / Math.max(elapsed, 1e-3)));
    n *= 4;
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const h = s.length >> 1;
  return s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
};

function measureRow(row, rounds, batchMs) {
  const entries = [];
  for (const [name, fn] of row.competitors) {
    const fault = check(row, name, fn);
    const run = fault?.thrown ? batchThrowing : batch;
    entries.push({ name, fn, fault, run, n: 0, samples: [] });
  }
  for (const e of entries) {
    e.run(e.fn, 1);
    e.n = calibrate(e.run, e.fn, batchMs);
    e.run(e.fn, e.n);
  }
  // A new order each round (rounds.mjs).
  const orderOf = roundOrders();
  for (let r = 0; r < rounds; ++r) {
    for (const e of orderOf(entries)) e.samples.push(e.run(e.fn, e.n));
  }
  const result = {};
  for (const e of entries) {
    const ns = median(e.samples);
    result[e.name] = { ns, mbps: row.inputBytes / ns * 1e3, fault: e.fault?.why ?? null };
  }
  return result;
}

// ---------------------------------------------------------------- report

function fmtRate(mbps) {
  if (mbps >= 100) return mbps.toFixed(0);
  if (mbps >= 10) return mbps.toFixed(1);
  return mbps.toFixed(2);
}

function fmtNs(ns) {
  if (ns >= 1e6) return `${(ns / 1e6).toFixed(2)} ms`;
  if (ns >= 1e4) return `${(ns / 1e3).toFixed(1)} µs`;
  if (ns >= 1e3) return `${(ns / 1e3).toFixed(2)} µs`;
  return `${ns.toFixed(0)} ns`;
}

function cell(m) {
  if (!m) return '—';
  const v = `${fmtRate(m.mbps)} MB/s · ${fmtNs(m.ns)}`;
  return m.fault ? `✗ ${v} (${m.fault})` : v;
}

function peerNames(fn) {
  return fn === 'encode' ? ['TextEncoder', 'iconv-lite', '@exodus/bytes'] : PEERS;
}

// The best peer whose result was right.
export function bestPeer(fn, results) {
  let best = null;
  for (const name of peerNames(fn)) {
    const m = results[name];
    if (m && !m.fault && (!best || m.ns < best.m.ns)) best = { name, m };
  }
  return best;
}

function ratio(a, b) {
  return `${(b / a).toFixed(2)}×`;
}

function packageVersion(name) {
  const file = path.join(root, 'node_modules', ...name.split('/'), 'package.json');
  return JSON.parse(fs.readFileSync(file, 'utf8')).version;
}

function environment(opts, rounds, batchMs) {
  let rev = 'unknown';
  try {
    rev = execFileSync('git', ['-C', root, 'rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
    const dirty = execFileSync('git', ['-C', root, 'status', '--porcelain', '--untracked-files=no', 'src'], { encoding: 'utf8' });
    if (dirty.trim()) rev += ' (src modified)';
  } catch { /* not a checkout */ }
  const cpu = os.cpus()[0]?.model ?? 'unknown CPU';
  return [
    `Node.js ${process.version} (V8 ${process.versions.v8}, ICU ${process.versions.icu ?? 'none'}), ` +
      `${os.platform()} ${os.arch()}, ${cpu}, ${os.cpus().length} logical CPUs`,
    `strictcodec at ${rev}; iconv-lite ${packageVersion('iconv-lite')}, ` +
      `@exodus/bytes ${packageVersion('@exodus/bytes')}`,
    `${rounds} interleaved rounds of ~${batchMs} ms batches per competitor${opts.quick ? ' (--quick)' : ''}; ` +
      `medians; ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC`,
    opts.texts > 1
      ? `32 B and 4 KiB rows: ${opts.texts} distinct texts of the row's size, called in turn (a processor learns the ` +
        'branches of a text called over and over, as no user\'s text lets it); 1 MiB rows: one text; MB/s and times ' +
        'per call are the texts\' means'
      : '--same-text: every row calls its one text over and over (the processor learns its branches)',
  ];
}

function markdown(rows, results, env) {
  const out = ['# strictcodec benchmark', ''];
  for (const line of env) out.push(`- ${line}`);
  out.push(
    `- MB/s is 10^6 bytes of input per second: the bytes for decode and encodeWithBuffer, the text's UTF-8 ` +
      'length for encode. Each cell: MB/s · time per call.',
    '- ✗ marks a result that differs from the expected one (it is timed anyway and left out of every ratio). ' +
      'Expected results come from iconv-lite cross-checked with Node\'s ICU TextDecoder; ISO-2022-JP from the ' +
      `EUC-JP bytes; ${referenceNote}.`,
    '- "vs peer" is strictcodec\'s speed over the best correct peer\'s (above 1 is faster); "vs floor" its speed over ' +
      'the floor\'s, the unavoidable cost of the call\'s own string or bytes (1 would be free).',
    '- "floor: Node-API calls" makes the same string or Buffer as the function through the Node-API calls the function ' +
      'must make, without converting: decode\'s input bytes under a reference, copied, then napi_create_string_utf8 ' +
      '(of the expected text\'s UTF-8); encode\'s text read twice with napi_get_value_string_utf8 (length, then bytes ' +
      'into zero-filled storage) and returned as a Buffer copied from that storage (napi_create_buffer_copy); ' +
      'encodeWithBuffer\'s bytes under a reference, copied, and returned as a Buffer copied from the copy; each ' +
      'with its label or labels read as the function reads them (length, then bytes into zero-filled storage), and ' +
      'what it copies kept where the function keeps its own storage (on the stack up to 4 KiB of input). ' +
      '"vs Node-API" is strictcodec\'s speed over that floor\'s.',
    '- A "baseline" column (run.mjs --baseline) is another build of the addon timed in the same interleaved rounds; ' +
      '"vs baseline" is strictcodec\'s speed over that build\'s.',
    '- iconv-lite replaces malformed input instead of throwing; TextDecoder and @exodus/bytes run in fatal mode. ' +
      'encode(text, "utf-16le") writes UTF-8, so it has no row of its own.',
    '');
  const fns = ['decode', 'encode', 'encodeWithBuffer'];
  for (const fn of fns) {
    const fnRows = rows.filter((r) => r.fn === fn);
    if (!fnRows.length) continue;
    const peers = peerNames(fn);
    const floors = [...(fn === 'decode' ? ['utf8 string'] : fn === 'encode' ? ['utf8 bytes'] : []), 'Node-API', 'copy'];
    out.push(`## ${fn}`, '');
    const baselines = Object.keys(results.get(fnRows[0])).filter((n) => n.startsWith('baseline '));
    const head = [fn === 'encodeWithBuffer' ? 'from>to' : 'encoding', 'size', 'strictcodec', ...baselines, ...peers,
      ...floors.map((f) => FLOOR_TITLES[f]), 'vs peer', 'vs floor', 'vs Node-API', ...baselines.map((b) => `vs ${b}`)];
    out.push(`| ${head.join(' | ')} |`, `|${head.map((_, i) => (i < 2 ? ' --- ' : ' ---: ')).join('|')}|`);
    for (const row of fnRows) {
      const res = results.get(row);
      const own = res.strictcodec;
      const best = bestPeer(fn, res);
      const floor = res[FLOOR_OF[fn]];
      const vsPeer = own.fault ? 'n/a (✗)' : best ? `${ratio(own.ns, best.m.ns)} (${best.name})` : '—';
      const vsFloor = own.fault ? 'n/a (✗)' : floor ? ratio(own.ns, floor.ns) : '—';
      const napi = res['Node-API'];
      const vsNapi = own.fault ? 'n/a (✗)' : napi && !napi.fault ? ratio(own.ns, napi.ns) : '—';
      const vsBaselines = baselines.map((b) => (own.fault || res[b].fault ? 'n/a (✗)' : ratio(own.ns, res[b].ns)));
      const cells = [row.id, row.size, cell(own), ...baselines.map((b) => cell(res[b])), ...peers.map((p) => cell(res[p])),
        ...floors.map((f) => cell(res[f])), vsPeer, vsFloor, vsNapi, ...vsBaselines];
      out.push(`| ${cells.join(' | ')} |`);
    }
    out.push('');
  }
  return out.join('\n');
}

// ---------------------------------------------------------------- main

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const rounds = opts.rounds ?? (opts.quick ? 5 : 15);
  const batchMs = opts.batchMs ?? (opts.quick ? 2 : 8);
  const filtered = Boolean(opts.fn || opts.enc || opts.size);
  const started = Date.now();
  const rows = buildRows(opts);
  if (!rows.length) throw new Error('no benchmark matches the filters');
  const results = new Map();
  for (const row of rows) {
    const res = measureRow(row, rounds, batchMs);
    results.set(row, res);
    const own = res.strictcodec;
    const best = bestPeer(row.fn, res);
    const note = own.fault ? `✗ ${own.fault}` : best ? `${ratio(own.ns, best.m.ns)} vs ${best.name}` : '';
    console.log(`${row.fn.padEnd(16)} ${row.id.padEnd(20)} ${row.size.padEnd(5)} ` +
                `${fmtRate(own.mbps).padStart(7)} MB/s ${fmtNs(own.ns).padStart(9)}  ${note}`);
  }
  const env = environment(opts, rounds, batchMs);
  const md = markdown(rows, results, env);
  const version = process.version;
  const partial = opts.quick || filtered;
  const out = opts.out ?? path.join(root, 'bench', 'results', partial ? 'raw' : '', `${version}${opts.quick ? '-quick' : ''}.md`);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, md);
  const json = path.join(root, 'bench', 'results', 'raw', `${version}${partial ? '-partial' : ''}.json`);
  fs.mkdirSync(path.dirname(json), { recursive: true });
  fs.writeFileSync(json, JSON.stringify({ env, rows: rows.map((r) => ({ fn: r.fn, id: r.id, size: r.size, texts: r.texts,
    inputBytes: r.inputBytes, results: results.get(r) })) }, null, 1));
  const chart = opts.chart === undefined ? (partial ? null : path.join(root, 'bench', 'results', 'chart.svg')) : opts.chart;
  if (chart) {
    fs.writeFileSync(chart, renderChart(rows.map((r) => ({ fn: r.fn, id: r.id, size: r.size, results: results.get(r) })),
                                        { title: `strictcodec vs best correct peer, Node.js ${version}`, bestPeer, floorOf: FLOOR_OF }));
  }
  console.log(`\nwrote ${path.relative(process.cwd(), out)}${chart ? ` and ${path.relative(process.cwd(), chart)}` : ''} ` +
              `in ${((Date.now() - started) / 1000).toFixed(1)} s`);
}

main().catch((err) => {
  console.error(err.stack || err.message);
  process.exit(1);
});
