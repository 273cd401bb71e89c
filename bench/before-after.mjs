#!/usr/bin/env node
// A before/after table from `npm run bench` runs made with --baseline (the
// JSON files that run.mjs leaves in bench/results/raw/): per row,
// strictcodec's time per call and that of each baseline build, timed in the
// same interleaved rounds (the median of the runs' medians), the change, and
// strictcodec's time over the floor's (Buffer#toString for decode,
// Buffer.from for encode, the copy for encodeWithBuffer), with the targets
// of each row marked: decode within 1.15× of its floor at 4 KiB and 1 MiB
// and 1.5× at 32 B, encode within 1.5× at 4 KiB and 1 MiB.
//
//   node bench/before-after.mjs --runs A.json[,B.json] [--out FILE.md] [--title TEXT] [--note TEXT]
import fs from 'node:fs';
import path from 'node:path';
import { target } from './targets.mjs';

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 ? process.argv[i + 1] : fallback;
}

const FLOOR_OF = { decode: 'utf8 string', encode: 'utf8 bytes', encodeWithBuffer: 'copy' };

const files = option('--runs', '').split(',').filter(Boolean);
if (!files.length) throw new Error('--runs needs at least one JSON file of a run with --baseline');
const rows = new Map();
let baselines = null;
for (const file of files) {
  for (const r of JSON.parse(fs.readFileSync(file, 'utf8')).rows) {
    const names = Object.keys(r.results).filter((n) => n.startsWith('baseline '));
    baselines ??= names;
    const key = `${r.fn}|${r.id}|${r.size}`;
    if (!rows.has(key)) rows.set(key, { fn: r.fn, id: r.id, size: r.size, times: new Map(), faults: new Set() });
    const row = rows.get(key);
    for (const name of ['strictcodec', FLOOR_OF[r.fn], 'Node-API', ...names]) {
      const m = r.results[name];
      if (!m) continue;
      if (!row.times.has(name)) row.times.set(name, []);
      row.times.get(name).push(m.ns);
      if (m.fault) row.faults.add(name);
    }
  }
}
if (!baselines?.length) throw new Error('the runs have no baseline columns (run.mjs --baseline NAME=ADDON.node)');

// The median of the runs' medians: one run that the shared machine slowed
// down does not move a row.
const median = (xs) => {
  const sorted = [...xs].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const fmt = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : ns >= 1e3 ? `${(ns / 1e3).toFixed(1)} µs` : `${ns.toFixed(0)} ns`);
const label = (name) => name.slice('baseline '.length);

const note = option('--note', null);
const lines = [`# ${option('--title', 'Before and after')}`, '', ...(note ? [`- ${note}`] : []),
  `- ${files.length} run(s) of \`npm run bench\` with the builds ${baselines.map((b) => `"${label(b)}"`).join(' and ')} ` +
    'timed beside strictcodec in the same interleaved rounds; each cell is the median of the runs\' medians. ' +
    '"after/…" is strictcodec\'s time over that build\'s (below 1 is faster).',
  '- "over floor" is strictcodec\'s time over its floor\'s (decode: Buffer#toString(utf8) of the same text; ' +
    'encode: Buffer.from(text, utf8); encodeWithBuffer: a copy of the bytes); "target" is the ratio the row ' +
    'should stay within, ✓ where it does. "over Node-API" is strictcodec\'s time over the Node-API floor\'s ' +
    '(bench/floor: the Node-API calls the function makes, its label reads included, without a conversion), ' +
    'so what the row spends beyond the host\'s part. ✗ after a name marks a wrong result.', '',
  `| function | encoding | size | ${baselines.map(label).join(' | ')} | after | ` +
    `${baselines.map((b) => `after/${label(b)}`).join(' | ')} | over floor | target | over Node-API |`,
  `| --- | --- | --- | ${baselines.map(() => '---:').join(' | ')} | ---: | ${baselines.map(() => '---:').join(' | ')} | ---: | --- | ---: |`];
for (const row of rows.values()) {
  const own = median(row.times.get('strictcodec'));
  const floor = median(row.times.get(FLOOR_OF[row.fn]));
  const t = target(row.fn, row.size);
  const ratio = own / floor;
  const cells = [row.fn, row.id + (row.faults.has('strictcodec') ? ' ✗' : ''), row.size,
    ...baselines.map((b) => fmt(median(row.times.get(b))) + (row.faults.has(b) ? ' ✗' : '')), fmt(own),
    ...baselines.map((b) => `${(own / median(row.times.get(b))).toFixed(2)}×`),
    `${ratio.toFixed(2)}×`, t === null ? '—' : `${t}× ${ratio <= t ? '✓' : '✗'}`,
    row.times.has('Node-API') ? `${(own / median(row.times.get('Node-API'))).toFixed(2)}×` : '—'];
  lines.push(`| ${cells.join(' | ')} |`);
}
const text = lines.join('\n') + '\n';
const out = option('--out', null);
if (out) {
  fs.mkdirSync(path.dirname(path.resolve(out)), { recursive: true });
  fs.writeFileSync(out, text);
  console.log(`wrote ${out}`);
} else {
  process.stdout.write(text);
}
