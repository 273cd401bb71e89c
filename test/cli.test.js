'use strict';
// The command-line converter, run as a user runs it.
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { nodeCommand } = require('./helpers');

const cli = path.join(__dirname, '..', 'bin', 'strictcodec.js');
const env = { ...process.env };
if (process.env.STRICTCODEC_BUILD_DIR) {
  env.STRICTCODEC_ADDON = path.join(process.env.STRICTCODEC_BUILD_DIR, 'strictcodec.node');
}

function run(args, input) {
  return spawnSync(nodeCommand, [cli, ...args], { input, env });
}

test('without arguments it prints the bundled windows-1252 sample', () => {
  const result = run([]);
  assert.strictEqual(result.status, 0, result.stderr.toString());
  const text = result.stdout.toString('utf8');
  assert.match(text, /Grüße aus Köln/);
  assert.match(text, /signe euro \(€\)/);
});

test('conversions and failures', async (t) => {
  const cases = [
    { args: ['--from', 'latin1'], input: [0x63, 0x61, 0x66, 0xe9], stdout: [0x63, 0x61, 0x66, 0xc3, 0xa9] },
    { args: ['--from', 'latin1', '--to', 'utf-16be'], input: [0xe9], stdout: [0xc3, 0xa9] },
    { args: ['--from', 'utf-8', '--to', 'windows-1252'], input: [0xc3, 0xa9], stdout: [0xe9] },
    { args: ['--from', 'utf-8'], input: [0xff], status: 1,
      stderr: 'strictcodec: Decoding from utf-8 to UTF-8 had unmappable characters\n' },
    { args: ['--from', 'utf-8', '--to', 'windows-1252'], input: [0xe6, 0x97, 0xa5], status: 1,
      stderr: 'strictcodec: Encoding from utf-8 to windows-1252 had unmappable characters\n' },
    { args: ['--from', 'nope'], input: [0x41], status: 1, stderr: 'strictcodec: Unsupported encoding label: nope\n' },
    { args: ['--bogus'], input: [], status: 2 },
    { args: ['--from'], input: [], status: 2 },
  ];
  for (const c of cases) {
    await t.test(c.args.join(' '), () => {
      const result = run(c.args, Buffer.from(c.input));
      assert.strictEqual(result.status, c.status ?? 0, result.stderr.toString());
      if (c.stdout) assert.deepStrictEqual([...result.stdout], c.stdout);
      if (c.stderr) assert.strictEqual(result.stderr.toString(), c.stderr);
    });
  }
});

test('a file argument is read instead of standard input', () => {
  const sample = path.join(__dirname, '..', 'bin', 'sample-windows-1252.txt');
  const result = run(['--from', 'windows-1252', '--to', 'utf-8', sample]);
  assert.strictEqual(result.status, 0, result.stderr.toString());
  assert.match(result.stdout.toString(), /¿Dónde está la niña\?/);
  const missing = run(['--from', 'utf-8', path.join(__dirname, 'no-such-file')]);
  assert.strictEqual(missing.status, 1);
  assert.match(missing.stderr.toString(), /ENOENT/);
});
