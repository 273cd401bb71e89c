// Google Benchmark's JSON output of charset_bench as a Markdown table: one
// row per case and direction, one column per converter (median MB/s of
// input and time per call), ✗ where the converter's output disagreed.
import fs from 'node:fs';
import { CASES, SIZES } from '../texts.mjs';

const caseOrder = (id) => CASES.findIndex((c) => c.id === id);
const sizeOrder = (size) => Object.keys(SIZES).indexOf(size);
const byCase = (a, b) => caseOrder(a.id) - caseOrder(b.id) || sizeOrder(a.size) - sizeOrder(b.size);

const report = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const rows = new Map();
const callpath = [];
for (const b of report.benchmarks) {
  if (b.aggregate_name && b.aggregate_name !== 'median') continue;
  const [kind, id, size, who] = b.run_name.split('/');
  const ns = b.real_time * { ns: 1, us: 1e3, ms: 1e6, s: 1e9 }[b.time_unit];
  const entry = { ns, mbps: (b.bytes_per_second ?? 0) / 1e6, wrong: Boolean(b.label) };
  if (kind === 'callpath') {
    callpath.push({ id, who, ...entry });
    continue;
  }
  const key = `${kind}|${id}|${size}`;
  if (!rows.has(key)) rows.set(key, { kind, id, size, by: {} });
  rows.get(key).by[who] = entry;
}

const fmtNs = (ns) => (ns >= 1e6 ? `${(ns / 1e6).toFixed(2)} ms` : ns >= 1e3 ? `${(ns / 1e3).toFixed(2)} µs` : `${ns.toFixed(0)} ns`);
const fmtRate = (v) => (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
const cell = (e) => (e ? `${e.wrong ? '✗ ' : ''}${fmtRate(e.mbps)} MB/s · ${fmtNs(e.ns)}` : '—');
const who = ['strictcodec', 'icu', 'iconv'];

const ctx = report.context;
const out = [
  '# strictcodec converter benchmark (native)', '',
  `- ${ctx.host_name}, ${ctx.num_cpus} CPUs at ${ctx.mhz_per_cpu} MHz, ${ctx.library_build_type} Google Benchmark, ${ctx.date}`,
  '- The converter alone (charset.h: decode_to_utf8 / encode_from_utf8, output allocated per call) against ' +
    'ICU ucnv_convertEx (UTF-8 on the other side, stop callbacks) and glibc iconv, on the texts of bench/texts.mjs.',
  '- Medians of interleaved repetitions; MB/s is 10^6 bytes of input per second. ✗: the output disagreed with the ' +
    'expected bytes (or the converter failed); such a cell is timed anyway and counts for nothing.',
  '- ICU names: Shift_JIS as windows-31j, GBK as windows-936, Big5 as windows-950; glibc\'s BIG5 lacks the HKSCS ' +
    'part and its SHIFT_JIS and EUC-KR differ from the standard outside common text.',
  '',
];
for (const kind of ['decode', 'encode']) {
  out.push(`## ${kind}`, '', '| encoding | size | strictcodec | ICU | glibc iconv | vs best correct |',
           '| --- | --- | ---: | ---: | ---: | ---: |');
  for (const r of [...rows.values()].sort(byCase)) {
    if (r.kind !== kind) continue;
    const own = r.by.strictcodec;
    const peers = ['icu', 'iconv'].map((w) => r.by[w]).filter((e) => e && !e.wrong);
    const best = peers.length ? Math.min(...peers.map((e) => e.ns)) : null;
    const ratio = !own || own.wrong ? 'n/a (✗)' : best ? `${(best / own.ns).toFixed(2)}×` : '—';
    out.push(`| ${r.id} | ${r.size} | ${who.map((w) => cell(r.by[w])).join(' | ')} | ${ratio} |`);
  }
  out.push('');
}
if (callpath.length) {
  out.push('## 32 B decode: what the addon does around the decoder', '',
           'resolve_label + sniff_bom + decode_to_utf8 + copy of a view, next to resolve_label alone.', '',
           '| encoding | resolve+sniff+decode+copy | resolve_label |', '| --- | ---: | ---: |');
  const ids = [...new Set(callpath.map((c) => c.id))].sort((a, b) => caseOrder(a) - caseOrder(b));
  for (const id of ids) {
    const d = callpath.find((c) => c.id === id && c.who === 'decode');
    const l = callpath.find((c) => c.id === id && c.who === 'resolve_label');
    out.push(`| ${id} | ${d ? `${d.wrong ? '✗ ' : ''}${fmtNs(d.ns)}` : '—'} | ${l ? fmtNs(l.ns) : '—'} |`);
  }
  out.push('');
}
process.stdout.write(out.join('\n'));
