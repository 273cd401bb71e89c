'use strict';
// The checks `npm run package` makes of every prebuilt (scripts/elf.mjs,
// scripts/prebuild.mjs), on this build's addon, which on the cross legs is
// that platform's: its ELF machine and float ABI are this process's, and it
// exports napi_register_module_v1 alone.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { pathToFileURL } = require('node:url');

const addonPath = path.join(process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build'), 'strictcodec.node');
const scripts = path.join(__dirname, '..', 'scripts');
const load = () => Promise.all(['elf.mjs', 'prebuild.mjs'].map((f) => import(pathToFileURL(path.join(scripts, f)).href)));

const machines = { x64: 'x86-64', arm64: 'aarch64', arm: 'arm', ia32: 'x86' };
const floatAbis = { hard: 'hard', softfp: 'soft', soft: 'soft' };

test('the addon is an ELF object of this process\'s machine and exports only the module entry', async (t) => {
  if (process.platform !== 'linux') {
    t.skip(`ELF checks are for Linux builds; this is ${process.platform}`);
    return;
  }
  const [{ readElf }, { checkPrebuilt }] = await load();
  const elf = readElf(addonPath);
  assert.equal(elf.machine, machines[process.arch]);
  assert.equal(elf.bits, process.arch === 'arm' || process.arch === 'ia32' ? 32 : 64);
  assert.ok(elf.shared);
  assert.deepEqual(elf.exported, ['napi_register_module_v1']);
  assert.ok(elf.undefinedSymbols.includes('napi_create_function'), 'napi_* stay undefined, for the host to resolve');
  assert.ok(elf.needed.includes('libc.so.6'), elf.needed.join(' '));
  if (process.arch === 'arm') assert.equal(elf.floatAbi, floatAbis[process.config.variables.arm_float_abi]);
  else assert.equal(elf.floatAbi, undefined);
  // The same file through checkPrebuilt, against each way it could be wrong.
  const right = { bits: elf.bits, machine: elf.machine, floatAbi: elf.floatAbi };
  assert.equal(checkPrebuilt(addonPath, right).machine, elf.machine);
  const wrong = [
    [{ ...right, machine: elf.machine === 'arm' ? 'aarch64' : 'arm' }, /-bit .*, want/],
    [{ ...right, bits: elf.bits === 32 ? 64 : 32 }, /-bit .*, want/],
    [{ ...right, floatAbi: elf.floatAbi === 'hard' ? 'soft' : 'hard' }, /float ABI/],
  ];
  if (!elf.stripped) wrong.push([{ ...right, stripped: true }, /not stripped/]);
  for (const [want, message] of wrong) assert.throws(() => checkPrebuilt(addonPath, want), message, JSON.stringify(want));
});

test('files that are not whole ELF objects are refused with the reason', async (t) => {
  const [{ readElf }] = await load();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-elf-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const head = fs.readFileSync(addonPath).subarray(0, 64);
  const cases = [
    ['text', Buffer.from('not an ELF file, but longer than an ELF header would be........'), /not an ELF file/],
    ['empty', Buffer.alloc(0), /not an ELF file/],
    // The header alone: its section table lies past the end of the file.
    ['header only', head, /truncated/],
  ];
  for (const [name, bytes, message] of cases) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    assert.throws(() => readElf(file), message, name);
  }
});
