#!/usr/bin/env node
// Where the time of a call goes (32 B by default): the library's own work (label
// resolution, BOM sniffing, conversion, argument and result bookkeeping)
// against the Node-API calls it makes and the host's cost of calling into a
// native function at all.
//
// Each scenario's loop runs under `valgrind --tool=callgrind`, collecting
// only inside V8's API-call builtin (everything from the JavaScript call to
// its return), and the instruction counts are attributed by symbol from
// callgrind_annotate's inclusive costs. It runs twice, with a short and a
// long loop, and only the difference is used: module loading and the other
// native calls of startup cancel out. The same loop is also timed without
// valgrind, and each share is shown as the matching part of that time
// (approximate: instructions are not all equally fast).
//
// With --size 4KiB or 1MiB the calls convert texts of that size, which
// shows how much of a large call is the host's (making the string from
// UTF-8, reading the text as UTF-8) and how much the converter's; each
// scenario is then also run through the Node-API floor (floor/floor.cpp),
// the same host calls without a conversion.
//
// With --perf the calls are sampled by `perf record` instead, for their
// time rather than their instructions (V8's UTF-8 conversions and the
// converter do not run equally many instructions a cycle): the shares of
// the converter, of the rest of strictcodec and of the host, each call
// beside its JavaScript floor (Buffer#toString, Buffer.from) and, for the
// rows that have one, the share of strictcodec's own time that the target
// over that floor leaves. Those calls take as many distinct texts in turn
// below 1 MiB as npm run bench does.
//
//   node bench/per-call.mjs [--size 32B|4KiB|1MiB] [--scenario NAME,...] [--calls N] [--out FILE.md]
//   node bench/per-call.mjs --perf [--size ...] [--scenario NAME,...] [--seconds S] [--out FILE.md]
// Needs valgrind (Debian's valgrind package), or perf for --perf, and a built
// addon.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { roundOrders } from './rounds.mjs';
import { target } from './targets.mjs';
import { DISTINCT_TEXTS, SIZES, materials, referenceEncode } from './texts.mjs';

const require = createRequire(import.meta.url);
const self = fileURLToPath(import.meta.url);
const root = path.resolve(path.dirname(self), '..');

const SCENARIOS = {
  'decode utf-8': { fn: 'decode', script: 'western', label: 'utf-8' },
  'decode windows-1252': { fn: 'decode', script: 'western', label: 'windows-1252' },
  'decode windows-1251': { fn: 'decode', script: 'russian', label: 'windows-1251' },
  'decode windows-1253': { fn: 'decode', script: 'greek', label: 'windows-1253' },
  'decode shift_jis': { fn: 'decode', script: 'japanese', label: 'shift_jis' },
  'decode euc-jp': { fn: 'decode', script: 'japanese', label: 'euc-jp' },
  'decode iso-2022-jp': { fn: 'decode', script: 'japanese', label: 'iso-2022-jp' },
  'decode gbk': { fn: 'decode', script: 'chinese_simplified', label: 'gbk' },
  'decode big5': { fn: 'decode', script: 'chinese_traditional', label: 'big5' },
  'decode euc-kr': { fn: 'decode', script: 'korean', label: 'euc-kr' },
  'decode utf-16le': { fn: 'decode', script: 'japanese', label: 'utf-16le' },
  'encode utf-8': { fn: 'encode', script: 'western', label: 'utf-8' },
  'encode windows-1252': { fn: 'encode', script: 'western', label: 'windows-1252' },
  'encode windows-1251': { fn: 'encode', script: 'russian', label: 'windows-1251' },
  'encode windows-1253': { fn: 'encode', script: 'greek', label: 'windows-1253' },
  'encode shift_jis': { fn: 'encode', script: 'japanese', label: 'shift_jis' },
  'encode euc-jp': { fn: 'encode', script: 'japanese', label: 'euc-jp' },
  'encode iso-2022-jp': { fn: 'encode', script: 'japanese', label: 'iso-2022-jp' },
  'encode gbk': { fn: 'encode', script: 'chinese_simplified', label: 'gbk' },
  'encode gb18030': { fn: 'encode', script: 'chinese_simplified', label: 'gb18030' },
  'encode big5': { fn: 'encode', script: 'chinese_traditional', label: 'big5' },
  'encode euc-kr': { fn: 'encode', script: 'korean', label: 'euc-kr' },
  'encodeWithBuffer windows-1252>utf-8': { fn: 'encodeWithBuffer', script: 'western', from: 'windows-1252', to: 'utf-8' },
  'encodeWithBuffer shift_jis>utf-8': { fn: 'encodeWithBuffer', script: 'japanese', from: 'shift_jis', to: 'utf-8' },
  'encodeWithBuffer euc-kr>utf-8': { fn: 'encodeWithBuffer', script: 'korean', from: 'euc-kr', to: 'utf-8' },
  'encodeWithBuffer big5>utf-8': { fn: 'encodeWithBuffer', script: 'chinese_traditional', from: 'big5', to: 'utf-8' },
};
// The scenarios of a run without --scenario: those of the 32 B table, or at
// larger sizes every decode and encode.
const DEFAULT_32B = ['decode utf-8', 'decode windows-1252', 'decode shift_jis', 'decode gbk', 'encode utf-8',
  'encode windows-1252', 'encode shift_jis', 'encodeWithBuffer windows-1252>utf-8', 'encodeWithBuffer shift_jis>utf-8'];

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

const sizeName = option('--size', '32B');
if (!(sizeName in SIZES)) throw new Error(`--size takes one of ${Object.keys(SIZES).join(', ')}`);
const size = SIZES[sizeName];
// Calls per measurement, so that a 1 MiB run stays short under valgrind.
const scale = Math.max(1, Math.round(size / 32));
const defaultCalls = Math.max(4, Math.round(20000 / scale));
const timedCalls = Math.max(10, Math.round(50000 / scale));
// Distinct texts of a sampled run (one at 1 MiB, as in npm run bench).
const SAMPLED_TEXTS = size >= 1 << 20 ? 1 : DISTINCT_TEXTS;

function loadNapiFloor() {
  const dir = process.env.STRICTCODEC_BUILD_DIR || path.join(root, 'build');
  return require(path.join(dir, 'strictcodec_floor.node'));
}

function loadStrictcodec() {
  if (!process.env.STRICTCODEC_ADDON && process.env.STRICTCODEC_BUILD_DIR) {
    process.env.STRICTCODEC_ADDON = path.join(process.env.STRICTCODEC_BUILD_DIR, 'strictcodec.node');
  }
  return require(path.join(root, 'index.js'));
}

// The call, its expected results, the peer call it is compared with and its
// floors, over `count` distinct texts taken in turn (texts.mjs's materials).
function prepare(name, count = 1) {
  const s = SCENARIOS[name];
  const sc = loadStrictcodec();
  const floor = loadNapiFloor();
  const ms = materials(s.script, s.fn === 'encodeWithBuffer' ? s.from : s.label, size, count);
  let i = -1;
  const next = () => ms[i = (i + 1) % ms.length];
  if (s.fn === 'decode') {
    const td = new TextDecoder(s.label, { fatal: true });
    return { call: () => sc.decode(next().bytes, s.label), want: ms.map((m) => m.text), peer: () => td.decode(next().bytes),
             peerName: 'TextDecoder (fatal)', bytes: ms[0].bytes.length, floor: () => floor.string(next().utf8, s.label),
             jsFloor: () => next().utf8.toString('utf8') };
  }
  if (s.fn === 'encode') {
    const te = new TextEncoder();
    return { call: () => sc.encode(next().text, s.label), want: ms.map((m) => referenceEncode(m.text, s.label)),
             peer: () => te.encode(next().text), peerName: 'TextEncoder (UTF-8)', bytes: ms[0].utf8.length,
             floor: () => floor.text(next().text, s.label), jsFloor: () => Buffer.from(next().text, 'utf8') };
  }
  const td = new TextDecoder(s.from, { fatal: true });
  return { call: () => sc.encodeWithBuffer(next().bytes, s.from, s.to), want: ms.map((m) => referenceEncode(m.text, s.to)),
           peer: () => Buffer.from(td.decode(next().bytes), 'utf8'), peerName: 'TextDecoder + Buffer.from',
           bytes: ms[0].bytes.length, floor: () => floor.buffer(next().bytes, s.from, s.to), jsFloor: () => next().bytes.slice() };
}

// Whether every text's result is the expected one (the calls take the texts
// in turn from the first).
function correct(p) {
  try {
    return p.want.every((want) => {
      const got = p.call();
      return typeof want === 'string' ? got === want : Buffer.from(got).equals(want);
    });
  } catch {
    return false;
  }
}

let sink;
function loop(fn, n) {
  for (let i = 0; i < n; ++i) sink = fn();
}

function timeNs(fn, n) {
  loop(fn, n);
  const samples = [];
  for (let r = 0; r < 7; ++r) {
    const t0 = process.hrtime.bigint();
    loop(fn, n);
    samples.push(Number(process.hrtime.bigint() - t0) / n);
  }
  return samples.sort((a, b) => a - b)[3];
}

// Median ns per call of each of `fns`, timed in 21 interleaved rounds (in a
// new order each round, rounds.mjs) so that the machine's noise hits them
// alike.
function timeTogether(fns, n) {
  for (const fn of fns) loop(fn, n);
  const samples = fns.map(() => []);
  const orderOf = roundOrders();
  for (let r = 0; r < 21; ++r) {
    for (const k of orderOf([...fns.keys()])) {
      const t0 = process.hrtime.bigint();
      loop(fns[k], n);
      samples[k].push(Number(process.hrtime.bigint() - t0) / n);
    }
  }
  return samples.map((s) => s.sort((a, b) => a - b)[10]);
}

// ------------------------------------------------------------ child mode

if (process.argv[2] === '--loop') {
  const p = prepare(process.argv[3]);
  const n = Number(process.argv[4]);
  loop(process.argv[5] === 'floor' ? p.floor : p.call, n);
  process.exit(0);
}

// Sampled by perf: the loop runs for `seconds` over SAMPLED_TEXTS distinct
// texts, with perf attached to this process only once the texts are made.
if (process.argv[2] === '--sample') {
  const [name, seconds, file] = process.argv.slice(3, 6);
  const p = prepare(name, SAMPLED_TEXTS);
  loop(p.call, 1000);
  const perf = spawn('perf', ['record', '-q', '-F', '2999', '-p', String(process.pid), '-o', file],
                     { stdio: ['ignore', 'ignore', 'inherit'] });
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 500);
  const end = process.hrtime.bigint() + BigInt(Math.round(Number(seconds) * 1e9));
  while (process.hrtime.bigint() < end) loop(p.call, 16);
  perf.kill('SIGINT');
  perf.on('close', (code, signal) => process.exit(code === 0 || signal === 'SIGINT' ? 0 : 1));
}

// ------------------------------------------------------------ parent mode

function run(command, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve() : reject(new Error(`${command} exited ${code}: ${err.slice(-400)}`))));
  });
}

// Inclusive instruction counts by function name (arguments stripped).
function inclusiveCosts(file) {
  const text = execFileSync('callgrind_annotate', ['--inclusive=yes', '--threshold=100', file],
                            { encoding: 'utf8', maxBuffer: 64 << 20 });
  const costs = new Map();
  for (const line of text.split('\n')) {
    const m = /^\s*([\d,]+)\s+\([^)]*\)\s+[^:]*:(.*?) \[(.*)\]$/.exec(line);
    if (!m) continue;
    const ir = Number(m[1].replace(/,/g, ''));
    let name = m[2].replace(/'\d+$/, '');
    // Drop the parameter list of C++ names, keep a name up to it.
    const paren = name.indexOf('(', name.startsWith('v8impl::(anonymous') ? 20 : 0);
    if (paren > 0 && !name.startsWith('(')) name = name.slice(0, paren);
    if (!costs.has(name) || costs.get(name) < ir) costs.set(name, ir);
  }
  return costs;
}

const CALLBACKS = { decode: 'strictcodec::convert::decode', encode: 'strictcodec::convert::encode',
                    encodeWithBuffer: 'strictcodec::convert::encode_with_buffer' };

function attribute(short, long, fn, calls) {
  const costs = new Map([...long].map(([k, v]) => [k, v - (short.get(k) ?? 0)]));
  const per = (ir) => ir / calls;
  const get = (name) => costs.get(name) ?? 0;
  const outer = get('v8::internal::Builtin_HandleApiCall');
  const wrapper = [...costs.entries()].find(([k]) => k.startsWith('v8impl::(anonymous namespace)::FunctionCallbackWrapper::Invoke'))?.[1] ?? 0;
  const callback = get(CALLBACKS[fn]);
  const napi = [...costs.entries()].filter(([k]) => /^napi_[a-z_0-9]+$/.test(k)).sort((a, b) => b[1] - a[1]);
  const napiTotal = napi.reduce((s, [, v]) => s + v, 0);
  const own = callback - napiTotal;
  const resolve = get('strictcodec::charset::resolve_label');
  const sniff = get('strictcodec::charset::sniff_bom');
  const converter = get('strictcodec::charset::decode_to_utf8') + get('strictcodec::charset::decode_to_utf8_within') +
    get('strictcodec::charset::encode_from_utf8');
  return {
    rows: [
      ['V8: calling a native function (API-call builtin, before and after the Node-API wrapper)', per(outer - wrapper)],
      ['Node-API: callback wrapper (scopes, env, exception check)', per(wrapper - callback)],
      ...napi.map(([k, v]) => [`Node-API: ${k}`, per(v)]),
      ['strictcodec: resolve_label', per(resolve)],
      ['strictcodec: sniff_bom', per(sniff)],
      ['strictcodec: conversion (decode_to_utf8 / encode_from_utf8, with its allocation)', per(converter)],
      ['strictcodec: the rest (argument copies, result copy, frees, checks)', per(own - resolve - sniff - converter)],
    ],
    total: per(outer),
    napi: per(napiTotal),
    own: per(own),
    host: per(outer - callback + napiTotal),
  };
}

// Instructions per call from V8's API-call builtin in: the difference of
// the two runs' totals.
function apiCallTotal(short, long, calls) {
  const key = 'v8::internal::Builtin_HandleApiCall';
  return ((long.get(key) ?? 0) - (short.get(key) ?? 0)) / calls;
}

// Shares of a perf.data file's samples: strictcodec's converter (the
// strictcodec::charset functions), the rest of the addon (`dso`, its file
// name), and everything else, the host's (V8, Node.js, Node-API, libc, the
// kernel; so the C library's malloc, free and memcpy count as the host's
// whoever calls them), each in percent of all samples.
function sampleShares(file, dso) {
  const text = execFileSync('perf', ['report', '-i', file, '--stdio', '--no-children', '--sort', 'dso,sym'],
                            { encoding: 'utf8', maxBuffer: 64 << 20, stdio: ['ignore', 'pipe', 'ignore'] });
  const shares = { converter: 0, own: 0, host: 0 };
  for (const line of text.split('\n')) {
    const m = /^\s*([\d.]+)%\s+(\S+)\s+\[.\]\s+(.*)$/.exec(line);
    if (!m) continue;
    const pct = Number(m[1]);
    if (m[2] !== dso) shares.host += pct;
    else if (m[3].startsWith('strictcodec::charset::')) shares.converter += pct;
    else shares.own += pct;
  }
  return shares;
}

// --perf: where the time of a call goes, sampled.
async function sampledMain() {
  try {
    execFileSync('perf', ['--version'], { stdio: 'ignore' });
  } catch {
    throw new Error('per-call.mjs --perf needs perf (apt-get install linux-perf)');
  }
  const seconds = Number(option('--seconds', '4'));
  const out = path.resolve(option('--out', path.join(root, 'bench', 'results', `per-call-${sizeName}-sampled.md`)));
  const chosen = option('--scenario', null)?.split(',').map((n) => n.trim()) ??
    Object.keys(SCENARIOS).filter((name) => SCENARIOS[name].fn !== 'encodeWithBuffer');
  for (const name of chosen) if (!(name in SCENARIOS)) throw new Error(`no scenario ${name}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-perf-'));
  const pct = (v) => `${v.toFixed(0)}%`;
  const rows = [];
  for (const [j, name] of chosen.entries()) {
    const p = prepare(name, SAMPLED_TEXTS);
    if (!correct(p)) {
      rows.push(`| ${name} | ✗ wrong result, not sampled | | | | | | | | | |`);
      continue;
    }
    const [ns, floorNs, napiNs] = timeTogether([p.call, p.jsFloor, p.floor], timedCalls);
    const file = path.join(dir, `${j}.data`);
    await run(process.execPath, [self, '--sample', name, String(seconds), file, '--size', sizeName]);
    const s = sampleShares(file, path.basename(process.env.STRICTCODEC_ADDON || 'strictcodec.node'));
    const all = s.converter + s.own + s.host;
    const [converter, own, host] = [s.converter, s.own, s.host].map((v) => 100 * v / all);
    const goal = target(SCENARIOS[name].fn, sizeName);
    // strictcodec's time that the target leaves, as a share of its time
    // now: the host's part of the call is taken as it is.
    let room = '—';
    if (goal !== null) {
      const left = goal * floorNs - ns * host / 100;
      const ours = ns * (converter + own) / 100;
      room = left <= 0 ? 'none' : left >= ours ? 'met' : pct(100 * left / ours);
    }
    rows.push(`| ${name} | ${ns.toFixed(0)} | ${floorNs.toFixed(0)} | ${napiNs.toFixed(0)} | ` +
              `${(ns / floorNs).toFixed(2)} | ${pct(converter)} | ${pct(own)} | ${pct(host)} | ` +
              `${(ns * host / 100 / floorNs).toFixed(2)} | ${goal ?? '—'} | ${room} |`);
  }
  const lines = [`# Sampled per-call profile at ${sizeName}`, '',
    `Node.js ${process.version}, ${os.cpus()[0]?.model ?? 'unknown CPU'}. Each scenario's call runs for ${seconds} s ` +
    `over ${SAMPLED_TEXTS} distinct text${SAMPLED_TEXTS === 1 ? '' : 's'} in turn under \`perf record\` (attached once ` +
    'the texts are made), and its samples are split by where they fall: the converter (the `strictcodec::charset` ' +
    'functions), the rest of strictcodec.node (arguments, labels, results), and the host (V8, Node.js and its ' +
    'Node-API, the C library, the kernel; malloc, free and memcpy count as the host\'s whoever calls them). The ' +
    'JavaScript loop around the calls is a part of the host\'s share.', '',
    'Times are medians of 21 rounds of the same loops without perf, the call and its floors interleaved. "floor" is the JavaScript floor the targets are taken over ' +
    '(decode: `Buffer#toString(\'utf8\')` of the text\'s UTF-8; encode: `Buffer.from(text, \'utf8\')`; ' +
    'encodeWithBuffer: a copy of the bytes), "Node-API floor" the floor addon\'s call (bench/floor/floor.cpp). ' +
    '"host alone" is the host\'s share of the call over the floor: what the call would take with strictcodec\'s ' +
    'own part free. "strictcodec\'s time left" is how much of strictcodec\'s own time (the converter and the rest) ' +
    'the target leaves with the host\'s part as it is: "met" when the call is within it, "none" when the host\'s ' +
    'part alone is over it.', '',
    '| scenario | ns/call | floor ns/call | Node-API floor ns/call | over the floor | converter | rest of strictcodec | ' +
      'host | host alone over the floor | target | strictcodec\'s time left |',
    '| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |', ...rows, ''];
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, lines.join('\n'));
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(`wrote ${path.relative(process.cwd(), out)}`);
}

async function main() {
  const calls = Number(option('--calls', String(defaultCalls)));
  const base = Math.max(2, Math.round(calls / 4));
  const defaultOut = sizeName === '32B' ? 'per-call.md' : `per-call-${sizeName}.md`;
  const out = path.resolve(option('--out', path.join(root, 'bench', 'results', defaultOut)));
  try {
    execFileSync('valgrind', ['--version'], { stdio: 'ignore' });
  } catch {
    throw new Error('per-call.mjs needs valgrind (apt-get install valgrind)');
  }
  const chosen = option('--scenario', null)?.split(',').map((n) => n.trim()) ??
    (sizeName === '32B' ? DEFAULT_32B : Object.keys(SCENARIOS));
  for (const name of chosen) if (!(name in SCENARIOS)) throw new Error(`no scenario ${name}`);
  const withFloor = sizeName !== '32B';
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-callgrind-'));
  const measured = [];
  for (const name of chosen) {
    const p = prepare(name);
    const ok = correct(p);
    measured.push({ name, ok, bytes: p.bytes, ns: ok ? timeNs(p.call, timedCalls) : null,
                    peerNs: timeNs(p.peer, timedCalls), peerName: p.peerName,
                    floorNs: withFloor ? timeNs(p.floor, timedCalls) : null });
  }
  const jobs = measured.filter((m) => m.ok);
  const width = 4;
  const runs = jobs.flatMap((m, j) => {
    m.files = [0, 1].map((k) => path.join(dir, `${j}.${k}.out`));
    m.floorFiles = [0, 1].map((k) => path.join(dir, `${j}.floor.${k}.out`));
    const own = [[m.files[0], m.name, base, 'call'], [m.files[1], m.name, base + calls, 'call']];
    const floor = [[m.floorFiles[0], m.name, base, 'floor'], [m.floorFiles[1], m.name, base + calls, 'floor']];
    return withFloor ? [...own, ...floor] : own;
  });
  for (let i = 0; i < runs.length; i += width) {
    await Promise.all(runs.slice(i, i + width).map(([file, name, n, which]) =>
      run('valgrind', ['--tool=callgrind', `--callgrind-out-file=${file}`,
        '--toggle-collect=v8::internal::Builtin_HandleApiCall*', process.execPath, self, '--loop', name, String(n),
        which, '--size', sizeName])));
  }

  const floorNote = withFloor
    ? ' "Node-API floor" is the same measurement of the floor addon\'s call for the same text (bench/floor/floor.cpp: ' +
      'the host calls the function must make, without a conversion); "over the floor" is what strictcodec\'s call ' +
      'executes beyond it.'
    : '';
  const lines = [`# Per-call profile at ${sizeName}`, '',
    `Node.js ${process.version}, ${os.cpus()[0]?.model ?? 'unknown CPU'}; per scenario, callgrind runs of ${base} and ` +
    `${base + calls} calls, and the difference divided by ${calls} ` +
    '(instructions counted only from V8\'s API-call builtin in, i.e. the native side of each call; the JavaScript ' +
    'loop around it is not counted). Times: median ns per call of the same loop without valgrind; "≈ ns" splits that ' +
    `time by instruction share.${floorNote} A garbage collection that falls in the measured calls counts in the ` +
    '"V8: calling a native function" row (and so in the totals); the Node-API and strictcodec rows are those ' +
    'functions\' own instructions.', '',
    'Scenarios whose strictcodec result is wrong are listed but not profiled. The last table of ' +
    'bench/results/native.md times the library\'s part of a 32 B decode (resolve_label, sniff_bom, decode_to_utf8, ' +
    'the copy of a view) without Node.js.', '',
    '## Summary', ''];
  if (withFloor) {
    lines.push('| scenario | ns/call | Node-API floor ns/call | instructions/call | Node-API floor instructions/call | ' +
               'over the floor | Node-API + V8 | strictcodec\'s own |',
               '| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
  } else {
    lines.push('| scenario | ns/call | peer ns/call | instructions/call | Node-API + V8 | strictcodec\'s own |',
               '| --- | ---: | ---: | ---: | ---: | ---: |');
  }
  const details = [];
  for (const m of measured) {
    if (!m.ok) {
      lines.push(`| ${m.name} | ✗ wrong result, not profiled | ${m.peerNs.toFixed(0)} (${m.peerName}) | — | — | — |`);
      continue;
    }
    const a = attribute(inclusiveCosts(m.files[0]), inclusiveCosts(m.files[1]), SCENARIOS[m.name].fn, calls);
    const pct = (v) => `${(100 * v / a.total).toFixed(0)}%`;
    if (withFloor) {
      const floor = apiCallTotal(inclusiveCosts(m.floorFiles[0]), inclusiveCosts(m.floorFiles[1]), calls);
      lines.push(`| ${m.name} | ${m.ns.toFixed(0)} | ${m.floorNs.toFixed(0)} | ${a.total.toFixed(0)} | ` +
                 `${floor.toFixed(0)} | ${(a.total / floor).toFixed(2)}× | ${pct(a.host)} | ${pct(a.own)} |`);
    } else {
      lines.push(`| ${m.name} | ${m.ns.toFixed(0)} | ${m.peerNs.toFixed(0)} (${m.peerName}) | ${a.total.toFixed(0)} | ` +
                 `${pct(a.host)} | ${pct(a.own)} |`);
    }
    details.push(`### ${m.name} (${m.bytes} B input)`, '', '| part | instructions/call | share | ≈ ns |', '| --- | ---: | ---: | ---: |');
    for (const [label, v] of a.rows) {
      if (v < 0.5) continue;
      details.push(`| ${label} | ${v.toFixed(0)} | ${pct(v)} | ${(m.ns * v / a.total).toFixed(0)} |`);
    }
    details.push(`| total | ${a.total.toFixed(0)} | 100% | ${m.ns.toFixed(0)} |`, '');
  }
  lines.push('', '"Node-API + V8" is everything but strictcodec\'s own instructions: the host\'s call machinery and the ' +
             'Node-API functions strictcodec calls (argument access, string and Buffer creation, references).', '',
             '## By part', '', ...details);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, lines.join('\n'));
  fs.rmSync(dir, { recursive: true, force: true });
  console.log(`wrote ${path.relative(process.cwd(), out)}`);
}

// A child sampled by perf (--sample) exits when perf has written its file.
if (process.argv[2] !== '--sample') {
  (process.argv.includes('--perf') ? sampledMain : main)().catch((err) => {
    console.error(err.stack || err.message);
    process.exit(1);
  });
}
