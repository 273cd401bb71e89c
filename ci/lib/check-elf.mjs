#!/usr/bin/env node
// Checks built addons as scripts/prebuild.mjs checks a prebuilt (ELF class
// and machine, ARM float ABI, napi_register_module_v1 the only export), and
// prints what it read.
//   node ci/lib/check-elf.mjs --bits 32 --machine arm [--float hard] [--stripped] FILE...
//   node ci/lib/check-elf.mjs --undefined FILE       the undefined dynamic symbols, one a line
import { readElf } from '../../scripts/elf.mjs';
import { checkPrebuilt, describe } from '../../scripts/prebuild.mjs';

const args = process.argv.slice(2);
const files = [];
const want = {};
let undefinedOnly = false;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--bits') want.bits = Number(args[++i]);
  else if (args[i] === '--machine') want.machine = args[++i];
  else if (args[i] === '--float') want.floatAbi = args[++i];
  else if (args[i] === '--stripped') want.stripped = true;
  else if (args[i] === '--undefined') undefinedOnly = true;
  else files.push(args[i]);
}
let failed = false;
for (const file of files) {
  try {
    if (undefinedOnly) console.log(readElf(file).undefinedSymbols.join('\n'));
    else console.log(`${file}: ${describe(file, checkPrebuilt(file, want))}`);
  } catch (err) {
    console.log(err.message);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
