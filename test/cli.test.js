'use strict';
// The command-line converter, run as a user runs it.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { addon, nodeCommand, scale, bytes } = require('./helpers');

const cli = path.join(__dirname, '..', 'bin', 'strictcodec.js');
const env = { ...process.env };
if (process.env.STRICTCODEC_BUILD_DIR) {
  env.STRICTCODEC_ADDON = path.join(process.env.STRICTCODEC_BUILD_DIR, 'strictcodec.node');
}

function run(args, input, options = {}) {
  return spawnSync(nodeCommand, [cli, ...args], { input, env, maxBuffer: 1 << 30, ...options });
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-cli-'));
test.after(() => fs.rmSync(scratch, { recursive: true, force: true }));

const sample = path.join(__dirname, '..', 'bin', 'sample-windows-1252.txt');
const hex = (text) => [...bytes(text)];
const utf8 = (text) => [...Buffer.from(text)];

// (arguments, standard input) -> (standard output, exit status, standard error).
// `stdout` is the exact bytes; `stderr` a pattern (the empty string when absent).
const cases = [
  // Conversions.
  { args: ['--from', 'latin1'], input: hex('63 61 66 E9'), stdout: hex('63 61 66 C3 A9') },
  { args: ['--from', 'latin1', '--to', 'utf-16be'], input: hex('E9 0A'), stdout: hex('00 E9 00 0A') },
  { args: ['-t', 'utf-16le'], input: utf8('é😀'), stdout: hex('E9 00 3D D8 00 DE') },
  { args: ['--from', 'utf-8', '--to', 'windows-1252'], input: hex('C3 A9'), stdout: hex('E9') },
  { args: ['-f', 'shift_jis', '-t', 'euc-jp'], input: hex('93 FA 96 7B'), stdout: hex('C6 FC CB DC') },
  { args: ['-t', 'iso-2022-jp'], input: utf8('日本\n¥'), stdout: hex('1B 24 42 46 7C 4B 5C 1B 28 42 0A 1B 28 4A 5C 1B 28 42') },
  // A BOM chooses the decoder and is dropped; copied when both sides name its encoding.
  { args: ['--from', 'windows-1252'], input: hex('FF FE 41 00'), stdout: hex('41') },
  { args: ['-f', 'utf-8', '-t', 'utf-8'], input: hex('EF BB BF 41'), stdout: hex('EF BB BF 41') },
  // Strict both ways: what and where.
  { args: ['--from', 'shift_jis', '--to', 'euc-jp'], input: Buffer.from('abc\x82\x20def', 'latin1'), status: 1,
    stderr: /^strictcodec: malformed shift_jis input at byte 3 \(line 1, column 4\)\n$/ },
  { args: ['--to', 'shift_jis'], input: utf8('10時〜12時'), status: 1,
    stderr: /^strictcodec: U\+301C \(〜\) at byte 5 \(line 1, column 4\) cannot be encoded in shift_jis\n$/ },
  { args: ['-f', 'utf-8'], input: [...Buffer.from('ab\ncd\n€x'), 0xff], status: 1, stdout: utf8('ab\ncd\n€x'),
    stderr: /^strictcodec: malformed utf-8 input at byte 10 \(line 3, column 3\)\n$/ },
  { args: ['-f', 'utf-8'], input: [...Buffer.from('ab\nc😀'), 0xf0, 0x9f], status: 1,
    stderr: /malformed utf-8 input at byte 8 \(line 2, column 3\)/ },
  { args: ['-t', 'shift_jis'], input: utf8('a\u0081'), status: 1, stdout: utf8('a'),
    stderr: /^strictcodec: U\+0081 at byte 1 \(line 1, column 2\) cannot be encoded in shift_jis\n$/ },
  { args: ['-f', 'utf-16be', '-t', 'iso-8859-5'], input: hex('FE FF 04 10 00 0A 00 E9'), status: 1,
    stderr: /U\+00E9 \(é\) at byte 6 \(line 2, column 1\) cannot be encoded in iso-8859-5/ },
  { args: ['-f', 'shift_jis', '-t', 'shift_jis'], input: hex('82 A0 ED 40'), stdout: hex('82 A0 ED 40') },
  { args: ['-f', 'shift_jis', '-t', 'shift_jis'], input: hex('82 A0 82'), status: 1,
    stderr: /malformed shift_jis input at byte 2 \(line 1, column 2\)/ },
  { args: ['-f', 'replacement'], input: hex('41'), status: 1, stderr: /malformed replacement input at byte 0/ },
  // --replace: malformed input becomes U+FFFD; unencodable characters still fail.
  { args: ['--replace', '-f', 'shift_jis'], input: hex('82 20 41'), stdout: hex('EF BF BD 20 41') },
  { args: ['--replace', '-f', 'utf-8', '-t', 'utf-8'], input: hex('61 FF'), stdout: hex('61 EF BF BD') },
  { args: ['--replace', '-f', 'shift_jis', '-t', 'shift_jis'], input: hex('41 82'), status: 1,
    stderr: /^strictcodec: U\+FFFD \(\ufffd\) at byte 1 \(line 1, column 2\) cannot be encoded in shift_jis\n$/ },
  // Usage as users type it.
  { args: ['--from=shift_jis'], input: hex('82 A0'), stdout: utf8('あ') },
  { args: ['-fshift_jis', '--to=utf-16be'], input: hex('82 A0'), stdout: hex('30 42') },
  { args: ['-f', 'shift_jis', '-'], input: hex('82 A0'), stdout: utf8('あ') },
  { args: [], input: utf8('piped é'), stdout: utf8('piped é') },
  { args: ['--', '-x'], input: [], status: 1, stderr: /^strictcodec: cannot read -x: no such file or directory\n$/ },
  { args: ['-x'], input: [], status: 2, stderr: /^strictcodec: unknown option "-x"\nusage: strictcodec/ },
  { args: ['--bogus'], input: [], status: 2, stderr: /unknown option "--bogus"/ },
  { args: ['--from'], input: [], status: 2, stderr: /^strictcodec: option --from needs a value\n/ },
  { args: ['-t'], input: [], status: 2, stderr: /option -t needs a value/ },
  { args: ['a', 'b'], input: [], status: 2, stderr: /only one input file/ },
  { args: ['--from', ''], input: hex('41'), status: 1, stderr: /^strictcodec: unsupported encoding label "" \(/ },
  { args: ['--from', 'nope'], input: hex('41'), status: 1, stderr: /^strictcodec: unsupported encoding label "nope"/ },
  { args: ['--to', 'nope'], input: hex('41'), status: 1, stderr: /unsupported encoding label "nope"/ },
  { args: ['--version'], input: [], stdout: utf8(`strictcodec ${require('../package.json').version}\n`) },
  { args: ['--help'], input: [], stdout: /without a byte order[\s\S]*stays written[\s\S]*Exit status: 0 done[\s\S]*1 malformed input[\s\S]*2 a usage error/ },
  { args: ['--list'], input: [], stdout: /^UTF-8: unicode-1-1-utf-8, [\s\S]*\nShift_JIS: csshiftjis, ms932, ms_kanji, shift-jis, shift_jis, sjis, windows-31j, x-sjis\n/ },
  // Files.
  { args: ['--from', 'windows-1252', '--to', 'utf-8', sample], input: [], stdout: /¿Dónde está la niña\?/ },
  { args: ['--from', 'utf-8', path.join(scratch, 'no-such-file')], input: [], status: 1,
    stderr: /^strictcodec: cannot read \S+no-such-file: no such file or directory\n$/ },
  { args: [scratch], input: [], status: 1, stderr: new RegExp(`^strictcodec: cannot read ${scratch}: .*directory\\n$`) },
];

test('arguments and standard input to output, status and message', async (t) => {
  for (const c of cases) {
    await t.test(`${c.args.join(' ')} <${Buffer.from(c.input).toString('hex')}>`, () => {
      const result = run(c.args, Buffer.from(c.input));
      const stderr = result.stderr.toString();
      assert.equal(result.status, c.status ?? 0, stderr);
      if (c.stdout instanceof RegExp) assert.match(result.stdout.toString(), c.stdout);
      else if (c.stdout) assert.deepEqual([...result.stdout], c.stdout);
      if (c.stderr) assert.match(stderr, c.stderr);
      else assert.equal(stderr, '');
      assert.doesNotMatch(stderr, /\n\s+at /, 'no stack trace');
    });
  }
});

test('with no arguments and a terminal on standard input it prints the bundled sample', (t) => {
  const script = spawnSync('script', ['--version']);
  if (script.error || script.status !== 0) {
    t.skip('script(1) is not available to give the converter a terminal');
    return;
  }
  const quote = (s) => `'${s.replace(/'/g, `'\\''`)}'`;
  // A preloaded sanitizer runtime belongs to the converter's node, not to
  // script(1) itself, whose own allocations it would report.
  const { LD_PRELOAD: preload, ...scriptEnv } = env;
  const command = `${preload ? `env LD_PRELOAD=${quote(preload)} ` : ''}${quote(nodeCommand)} ${quote(cli)}`;
  const result = spawnSync('script', ['-qec', command, '/dev/null'], { env: scriptEnv });
  assert.equal(result.status, 0, result.stderr.toString());
  const text = result.stdout.toString('utf8');
  assert.match(text, /Grüße aus Köln/);
  assert.match(text, /signe euro \(€\)/);
});

test('-o writes the file only when the whole conversion succeeds', () => {
  const file = path.join(scratch, 'out.txt');
  fs.writeFileSync(file, 'old');
  const failed = run(['-t', 'windows-1252', '-o', file], Buffer.concat([Buffer.alloc(9 << 20, 'a'), Buffer.from('中')]));
  assert.equal(failed.status, 1);
  assert.match(failed.stderr.toString(), /U\+4E2D \(中\) at byte 9437184 \(line 1, column 9437185\)/);
  assert.equal(fs.readFileSync(file, 'utf8'), 'old');
  assert.deepEqual(fs.readdirSync(scratch), ['out.txt'], 'no temporary file is left');

  const done = run(['-f', 'latin1', '--output', file], Buffer.from([0xe9]));
  assert.equal(done.status, 0, done.stderr.toString());
  assert.equal(fs.readFileSync(file, 'utf8'), 'é');
  assert.deepEqual(fs.readdirSync(scratch), ['out.txt']);

  const toDirectory = run(['-o', scratch], Buffer.from('a'));
  assert.equal(toDirectory.status, 1);
  assert.equal(toDirectory.stderr.toString(), `strictcodec: cannot write ${scratch}: is a directory\n`);

  const missingDir = run(['-o', path.join(scratch, 'no-dir', 'x')], Buffer.from('a'));
  assert.equal(missingDir.status, 1);
  assert.match(missingDir.stderr.toString(), /^strictcodec: cannot write \S+x: no such file or directory\n$/);
});

test('a signal during -o leaves no file', async (t) => {
  const file = path.join(scratch, 'interrupted.txt');
  const child = spawn(nodeCommand, [cli, '-o', file], { env, stdio: ['pipe', 'ignore', 'pipe'] });
  // Whatever fails below, the child does not outlive the test: it would
  // wait for the end of its input and keep the whole file from ending.
  t.after(() => child.kill('SIGKILL'));
  child.stdin.write('some input\n');
  // The temporary file exists once the converter has started, which under
  // an emulator on a busy machine can take many seconds.
  const made = () => fs.readdirSync(scratch).filter((f) => f.includes('interrupted')).length;
  for (const deadline = Date.now() + 120_000; made() === 0 && Date.now() < deadline; ) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  assert.equal(made(), 1, 'temporary file made');
  child.kill('SIGTERM');
  const [, signal] = await new Promise((resolve) => child.on('close', (...r) => resolve(r)));
  assert.equal(signal, 'SIGTERM');
  assert.deepEqual(fs.readdirSync(scratch).filter((f) => f.includes('interrupted')), []);
});

test('on standard output, what came before the failure stays written', () => {
  const before = Buffer.alloc(6 << 20, 'b');
  const result = run(['-f', 'utf-8', '-t', 'windows-1252'], Buffer.concat([before, Buffer.from('\n中')]));
  assert.equal(result.status, 1);
  assert.match(result.stderr.toString(), /U\+4E2D \(中\) at byte 6291457 \(line 2, column 1\)/);
  assert.ok(result.stdout.equals(Buffer.concat([before, Buffer.from('\n')])));
});

test('a full disk is one line naming the output, a closed pipe ends quietly', async (t) => {
  await t.test('/dev/full', (t) => {
    if (!fs.existsSync('/dev/full')) return t.skip('no /dev/full on this system');
    const full = fs.openSync('/dev/full', 'w');
    try {
      const result = run(['-f', 'latin1'], Buffer.from('abc'), { stdio: ['pipe', full, 'pipe'] });
      assert.equal(result.status, 1);
      assert.equal(result.stderr.toString(), 'strictcodec: cannot write standard output: no space left on device\n');
    } finally {
      fs.closeSync(full);
    }
  });
  await t.test('reader closes after 50 bytes', async () => {
    const child = spawn(nodeCommand, [cli, '-f', 'latin1'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.stdin.on('error', () => {});
    child.stdin.end(Buffer.alloc(32 << 20, 'x'));
    let got = 0;
    child.stdout.on('data', (d) => {
      got += d.length;
      if (got >= 50) child.stdout.destroy();
    });
    const status = await new Promise((resolve) => child.on('close', resolve));
    assert.equal(stderr, '');
    assert.equal(status, 0);
  });
});

test('a large input streams through and converts as the whole would', (t) => {
  const line = '東京の天気は晴れ、気温は二十度です。Москва ¥100\n';
  const text = line.repeat(Math.max(1, Math.round((40 << 20) * scale / Buffer.byteLength(line))));
  const input = addon.encode(text, 'shift_jis');
  const file = path.join(scratch, 'large.sjis');
  fs.writeFileSync(file, input);
  t.after(() => fs.rmSync(file, { force: true }));
  const result = run(['-f', 'shift_jis', '-t', 'euc-jp', file]);
  assert.equal(result.status, 0, result.stderr.toString());
  assert.ok(result.stdout.equals(addon.encodeWithBuffer(input, 'shift_jis', 'euc-jp')), 'same bytes as one call');

  // One line of kanji longer than a block, with no byte after which the
  // decoder is certain to rest, and an error at its end.
  const long = Buffer.concat([addon.encode('漢'.repeat(Math.round((12 << 20) * scale)), 'shift_jis'), Buffer.from([0x82])]);
  fs.writeFileSync(file, long);
  const failed = run(['-f', 'shift_jis', file]);
  assert.equal(failed.status, 1);
  assert.equal(failed.stderr.toString(), `strictcodec: malformed shift_jis input at byte ${long.length - 1} ` +
    `(line 1, column ${(long.length - 1) / 2 + 1})\n`);
  assert.ok(failed.stdout.equals(Buffer.from('漢'.repeat((long.length - 1) / 2))));
});
