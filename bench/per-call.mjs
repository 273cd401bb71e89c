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
//   node bench/per-call.mjs [--size 32B|4KiB|1MiB] [--scenario NAME,...] [--calls N] [--out FILE.md]
// Needs valgrind (Debian's valgrind package) and a built addon.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { SIZES, material, referenceEncode } from './texts.mjs';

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

// The call, its expected result, and the peer call it is compared with.
function prepare(name) {
  const s = SCENARIOS[name];
  const sc = loadStrictcodec();
  if (s.fn === 'decode') {
    const m = material(s.script, s.label, size);
    const td = new TextDecoder(s.label, { fatal: true });
    const floor = loadNapiFloor();
    return { call: () => sc.decode(m.bytes, s.label), want: m.text, peer: () => td.decode(m.bytes),
             peerName: 'TextDecoder (fatal)', bytes: m.bytes.length, floor: () => floor.string(m.utf8, s.label) };
  }
  if (s.fn === 'encode') {
    const m = material(s.script, s.label, size);
    const want = referenceEncode(m.text, s.label);
    const te = new TextEncoder();
    const floor = loadNapiFloor();
    return { call: () => sc.encode(m.text, s.label), want, peer: () => te.encode(m.text),
             peerName: 'TextEncoder (UTF-8)', bytes: m.utf8.length, floor: () => floor.text(m.text, s.label) };
  }
  const m = material(s.script, s.from, size);
  const want = referenceEncode(m.text, s.to);
  const td = new TextDecoder(s.from, { fatal: true });
  const floor = loadNapiFloor();
  return { call: () => sc.encodeWithBuffer(m.bytes, s.from, s.to), want,
           peer: () => Buffer.from(td.decode(m.bytes), 'utf8'), peerName: 'TextDecoder + Buffer.from', bytes: m.bytes.length,
           floor: () => floor.buffer(m.bytes, s.from, s.to) };
}

function correct(p) {
  try {
    const got = p.call();
    return typeof p.want === 'string' ? got === p.want : Buffer.from(got).equals(p.want);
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

// ------------------------------------------------------------ child mode

if (process.argv[2] === '--loop') {
  const p = prepare(process.argv[3]);
  const n = Number(process.argv[4]);
  loop(process.argv[5] === 'floor' ? p.floor : p.call, n);
  process.exit(0);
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

main().catch((err) => {
  console.error(err.stack || err.message);
  process.exit(1);
});
