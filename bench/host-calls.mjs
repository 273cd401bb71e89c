#!/usr/bin/env node
// What each host call of a 32 B decode costs, and what a row's target leaves
// for the converter.
//
// The Node-API floor addon's calls[0] to calls[5] (floor/floor.cpp) make a
// decode's host calls a step at a time: the three that no Node-API decode
// can do without (the arguments, the bytes' view, the string), then the
// reference that holds the bytes, the label's UTF-8 length, its bytes, the
// receiver, array buffer and byte offset asked for as well, and the bytes
// copied into stack storage as the call keeps its text. Each, and
// strictcodec's decode, is timed beside Buffer#toString of the same text
// (the row's floor), on the row's distinct texts in turn, as npm run bench
// takes them.
//
// The last step is all the host calls the function makes, with nothing
// converted, as the Node-API floor's string() makes them (npm run bench's
// Node-API floor; timed in this rotation the steps read more than string(),
// so their differences are what they show). The row's target over the
// floor, less string(), is what is left for the converter and the call's
// own handling. Beside it: what they take in the call (strictcodec's
// decode less string()), and what label resolution and the decoder take in
// a native loop over the same texts (strictcodec_least.node's
// converter()), with no host call in between and so with warm caches and
// predictors.
//
//   node bench/host-calls.mjs [--enc utf-8.western,...] [--rounds N] [--out FILE.md]
// Needs a build with the floor addons (npm run build).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { roundOrders } from './rounds.mjs';
import { target } from './targets.mjs';
import { CASES, DISTINCT_TEXTS, materials } from './texts.mjs';

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i < 0 ? fallback : process.argv[i + 1];
}
const ids = option('--enc', 'utf-8.western,windows-1252,iso-2022-jp').split(',');
const rounds = Number(option('--rounds', '61'));
const out = option('--out', null);
if (!Number.isInteger(rounds) || rounds < 3) throw new Error('--rounds takes an integer of at least 3');

const dir = process.env.STRICTCODEC_BUILD_DIR || path.join(root, 'build');
const floor = require(path.join(dir, 'strictcodec_floor.node'));
const least = require(path.join(dir, 'strictcodec_least.node'));
const sc = require(process.env.STRICTCODEC_ADDON || path.join(dir, 'strictcodec.node'));

const STEPS = [
  'the arguments, the view, the string',
  '+ a reference holding the bytes',
  "+ the label's length",
  "+ the label's bytes",
  '+ receiver, array buffer, byte offset',
  '+ the bytes copied',
];
const SIZE = 32;
const BATCH_NS = 8e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

function timeRow(c) {
  const ms = materials(c.script, c.label, SIZE, DISTINCT_TEXTS);
  const bytes = ms.map((m) => m.bytes);
  const utf8 = ms.map((m) => m.utf8);
  const n = bytes.length;
  const fns = { floor: (i) => utf8[i].toString('utf8') };
  floor.calls.forEach((call, k) => { fns[`step ${k}`] = (i) => call(utf8[i], c.label); });
  fns.string = (i) => floor.string(utf8[i], c.label);
  fns.strictcodec = (i) => sc.decode(bytes[i], c.label);
  for (const [name, fn] of Object.entries(fns)) {
    for (let i = 0; i < n; i++) {
      if (fn(i) !== ms[i].text) throw new Error(`${name} decodes ${c.id} text ${i} wrongly`);
    }
  }
  const calls = Math.max(n, Math.round(BATCH_NS / 150 / n) * n);
  const times = Object.fromEntries(Object.keys(fns).map((k) => [k, []]));
  const order = roundOrders();
  for (let r = 0; r < rounds; r++) {
    for (const name of order(Object.keys(fns))) {
      const fn = fns[name];
      const start = process.hrtime.bigint();
      for (let i = 0; i < calls; i++) fn(i % n);
      times[name].push(Number(process.hrtime.bigint() - start) / calls);
    }
  }
  const ns = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));

  const all = Buffer.concat(bytes);
  const ends = new Uint32Array(n);
  bytes.reduce((end, b, i) => (ends[i] = end + b.length), 0);
  const native = [];
  for (let r = 0; r < rounds; r++) native.push(least.converter(all, ends, c.label, 2000));
  ns.label = median(native.map((t) => t[0]));
  ns.decoder = median(native.map((t) => t[1]));
  return ns;
}

const fmt = (x) => x.toFixed(1);
const lines = [
  '# What the host calls of a 32 B decode cost, and what the target leaves',
  '',
  `- Node.js ${process.version} (V8 ${process.versions.v8}), ${os.platform()} ${os.arch()}, ` +
    `${os.cpus()[0]?.model.trim() ?? 'unknown CPU'}, ${os.cpus().length} logical CPUs; ` +
    `${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC`,
  `- \`node bench/host-calls.mjs${process.argv.slice(2).length ? ' ' + process.argv.slice(2).join(' ') : ''}\`: ` +
    `${DISTINCT_TEXTS} distinct texts of ${SIZE} B a row, taken in turn; ${rounds} shuffled rounds of batches, ` +
    'as npm run bench times them; medians.',
  '- Each step adds host calls to the ones above it, as floor/floor.cpp\'s calls[k] makes them; "× floor" is ' +
    'its time over Buffer#toString(utf8) of the same text, "adds" its time less the step\'s before.',
  '- The last step and the Node-API floor\'s string() (npm run bench\'s "Node-API calls") make the same calls. Timed ' +
    'in one rotation with the other steps, the steps read up to 15 ns more than string() (the last with only the ' +
    'floor and string() beside it, the same as string()): their differences show what each call adds, and string() is taken for ' +
    'all of them. strictcodec\'s "adds" is its time less string()\'s.',
  '- "left under the target": the target over the floor, less string(), in ns: what the converter and the call\'s ' +
    'own handling may take. "Native": label resolution and the decoder in a native loop over the same texts, with ' +
    'no host call in between.',
  '',
];
for (const id of ids) {
  const c = CASES.find((x) => x.id === id);
  if (!c) throw new Error(`no case ${id}`);
  const ns = timeRow(c);
  const goal = target('decode', '32B');
  lines.push(`## ${id} (label "${c.label}")`, '', '| calls | ns | × floor | adds |', '| --- | ---: | ---: | ---: |');
  lines.push(`| Buffer#toString(utf8), the floor | ${fmt(ns.floor)} | 1.00 | |`);
  STEPS.forEach((title, k) => {
    const here = ns[`step ${k}`];
    const before = k === 0 ? null : ns[`step ${k - 1}`];
    lines.push(`| ${title} | ${fmt(here)} | ${(here / ns.floor).toFixed(2)} | ${before === null ? '' : fmt(here - before)} |`);
  });
  const host = ns.string;
  lines.push(`| the Node-API floor's string(): the same calls | ${fmt(host)} | ${(host / ns.floor).toFixed(2)} | |`);
  lines.push(`| strictcodec decode | ${fmt(ns.strictcodec)} | ${(ns.strictcodec / ns.floor).toFixed(2)} | ` +
    `${fmt(ns.strictcodec - host)} |`, '');
  lines.push(`- Target ${goal}× the floor: ${fmt(goal * ns.floor)} ns; left under it after the host calls: ` +
    `${fmt(goal * ns.floor - host)} ns.`);
  lines.push(`- strictcodec's own part in the call: ${fmt(ns.strictcodec - host)} ns. Native: label resolution ` +
    `${fmt(ns.label)} ns and decoding ${fmt(ns.decoder)} ns, together ${fmt(ns.label + ns.decoder)} ns.`, '');
  console.error(`host-calls.mjs: ${id} done`);
}
const text = lines.join('\n');
if (out) {
  fs.writeFileSync(out, text);
  console.error(`host-calls.mjs: wrote ${out}`);
} else {
  console.log(text);
}
