#!/usr/bin/env node
// The 4 KiB rows of `npm run bench` call a function on one text over and
// over. A processor that sees the same text thousands of times learns the
// outcome of every branch in the loop that converts it, which no text a user
// converts gives it. This instrument times the same calls both ways: on the
// row's one text repeated, and in turn on K distinct texts of the same
// script and size (texts.mjs's makeTexts, as run.mjs's rows), few enough that
// they all stay in the processor's caches, so that only the learning of
// branches differs. It does so for strictcodec and for its floors: the
// host's own conversion (Buffer.from(text, 'utf8') for encode,
// Buffer#toString('utf8') for decode) and the Node-API floor (the host calls
// the function itself makes, bench/floor/floor.cpp).
//
//   node bench/distinct.mjs [--texts K] [--rounds N] [--fn encode,decode] [--out FILE.md]
// Needs a built addon (npm run build) and the dev dependencies (the texts'
// reference bytes come from iconv-lite).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { roundOrders } from './rounds.mjs';
import { CASES, DISTINCT_TEXTS, makeTexts, referenceBytes } from './texts.mjs';

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

function parseArgs(argv) {
  const opts = { texts: DISTINCT_TEXTS, rounds: 15, fn: ['encode', 'decode'], out: path.join(root, 'bench', 'results', 'distinct.md') };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--texts') opts.texts = Number(value());
    else if (a === '--rounds') opts.rounds = Number(value());
    else if (a === '--fn') opts.fn = value().split(',');
    else if (a === '--out') opts.out = path.resolve(value());
    else throw new Error(`unknown option ${a}`);
  }
  if (!Number.isInteger(opts.texts) || opts.texts < 2) throw new Error('--texts takes an integer of at least 2');
  if (!Number.isInteger(opts.rounds) || opts.rounds < 1) throw new Error('--rounds takes a positive integer');
  return opts;
}

const opts = parseArgs(process.argv.slice(2));
const sc = require(path.join(root, 'index.js'));
const buildDir = process.env.STRICTCODEC_BUILD_DIR || path.join(root, 'build');
const floor = require(path.join(buildDir, 'strictcodec_floor.node'));

let sink;
// ns per call of `fn` over `inputs`, taken in turn, in a batch of `n` calls.
function batch(fn, inputs, n) {
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < n; ++i) sink = fn(inputs[i % inputs.length]);
  return Number(process.hrtime.bigint() - t0) / n;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const h = s.length >> 1;
  return s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
};

// Every competitor on the same inputs in interleaved rounds (in a new order
// each round, rounds.mjs); the median ns per call of each.
function measure(competitors, inputs) {
  // Whole turns through the inputs, about 800 calls.
  const n = inputs.length * Math.ceil(800 / inputs.length);
  const entries = competitors.map(([name, fn]) => ({ name, fn, samples: [] }));
  for (const e of entries) batch(e.fn, inputs, n);
  const orderOf = roundOrders();
  for (let r = 0; r < opts.rounds; ++r) {
    for (const e of orderOf(entries)) e.samples.push(batch(e.fn, inputs, n));
  }
  return Object.fromEntries(entries.map((e) => [e.name, median(e.samples)]));
}

const same = (a, b) => a.length === b.length && Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

function rowsOf(fn) {
  const rows = [];
  for (const c of CASES) {
    if (fn === 'encode' && (c.label === 'utf-8' || c.label === 'utf-16le')) continue;
    const texts = makeTexts(c.script, c.label, 4096, opts.texts);
    if (fn === 'encode') {
      for (const t of texts) {
        if (!same(sc.encode(t, c.label), referenceBytes(t, c.label))) throw new Error(`encode ${c.id}: wrong result`);
      }
      rows.push({ fn, id: c.id, inputs: texts, competitors: [
        ['strictcodec', (t) => sc.encode(t, c.label)],
        ['host', (t) => Buffer.from(t, 'utf8')],
        ['Node-API', (t) => floor.text(t, c.label)],
      ] });
    } else {
      const inputs = texts.map((t) => ({ text: t, bytes: new Uint8Array(referenceBytes(t, c.label)), utf8: Buffer.from(t, 'utf8') }));
      for (const x of inputs) {
        if (sc.decode(x.bytes, c.label) !== x.text) throw new Error(`decode ${c.id}: wrong result`);
      }
      rows.push({ fn, id: c.id, inputs, competitors: [
        ['strictcodec', (x) => sc.decode(x.bytes, c.label)],
        ['host', (x) => x.utf8.toString('utf8')],
        ['Node-API', (x) => floor.string(x.utf8, c.label)],
      ] });
    }
  }
  return rows;
}

const fmt = (ns) => (ns >= 1000 ? `${(ns / 1000).toFixed(1)} µs` : `${ns.toFixed(0)} ns`);
const lines = [];
for (const fn of opts.fn) {
  const floorName = fn === 'encode' ? 'Buffer.from(text, utf8)' : 'Buffer#toString(utf8)';
  lines.push(`## ${fn}, 4 KiB`, '',
    `| case | strictcodec, one text | ${floorName}, one text | over floor | strictcodec, ${opts.texts} texts | ` +
    `${floorName}, ${opts.texts} texts | over floor | floor's slowdown | strictcodec's slowdown | ` +
    `Node-API floor, one text | Node-API floor, ${opts.texts} texts |`,
    '| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
  for (const row of rowsOf(fn)) {
    const one = measure(row.competitors, [row.inputs[0]]);
    const many = measure(row.competitors, row.inputs);
    const line = `| ${row.id} | ${fmt(one.strictcodec)} | ${fmt(one.host)} | ${(one.strictcodec / one.host).toFixed(2)}× | ` +
      `${fmt(many.strictcodec)} | ${fmt(many.host)} | ${(many.strictcodec / many.host).toFixed(2)}× | ` +
      `${(many.host / one.host).toFixed(2)}× | ${(many.strictcodec / one.strictcodec).toFixed(2)}× | ` +
      `${fmt(one['Node-API'])} | ${fmt(many['Node-API'])} |`;
    lines.push(line);
    console.log(line);
  }
  lines.push('');
}

const cpu = os.cpus()[0]?.model ?? 'unknown CPU';
const header = [
  '# The 4 KiB rows on one text and on distinct texts', '',
  `- Node.js ${process.version}, ${os.platform()} ${os.arch()}, ${cpu}; ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC`,
  `- "one text": the row's 4 KiB text, as \`node bench/run.mjs --same-text\` times it; "${opts.texts} texts": that text and the ` +
    `${opts.texts - 1} that follow it in the same pseudo-text, each at most 4 KiB in the encoding, called in turn, as ` +
    '`npm run bench` times them (together a few hundred KiB at most, ' +
    'within the processor\'s caches). Medians of ' + `${opts.rounds} interleaved rounds; each result is checked first.`,
  '- "slowdown" is the time per call on distinct texts over the time on one text: what learning one text\'s branches ' +
    'was worth. The floor\'s conversion branches on the text; strictcodec\'s converters take the characters of a ' +
    'run without branching on which comes next.',
  '',
];
fs.mkdirSync(path.dirname(opts.out), { recursive: true });
fs.writeFileSync(opts.out, [...header, ...lines].join('\n'));
console.log(`wrote ${path.relative(process.cwd(), opts.out)}`);
