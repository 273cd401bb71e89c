// Reads what a prebuilt must be checked for from an ELF shared object: its
// class and machine, the ARM float ABI in e_flags, the dynamic symbols it
// exports, the libraries it needs, the symbol versions it asks of them and
// whether it is stripped.
// Plain reading of the file: no binutils for the target are needed.
import fs from 'node:fs';

const MACHINES = { 3: 'x86', 40: 'arm', 62: 'x86-64', 183: 'aarch64' };
const SHT_SYMTAB = 2;
const SHT_DYNAMIC = 6;
const SHT_DYNSYM = 11;
const SHT_GNU_VERNEED = 0x6ffffffe;
const DT_NEEDED = 1;
const EF_ARM_ABI_FLOAT_SOFT = 0x200;
const EF_ARM_ABI_FLOAT_HARD = 0x400;
const STB_GLOBAL = 1;
const STB_WEAK = 2;
const STB_GNU_UNIQUE = 10;
const STV_PROTECTED = 3;

export function readElf(file) {
  const buf = fs.readFileSync(file);
  if (buf.length < 52 || buf.readUInt32BE(0) !== 0x7f454c46) throw new Error(`${file}: not an ELF file`);
  const is64 = buf[4] === 2;
  if (!is64 && buf[4] !== 1) throw new Error(`${file}: unknown ELF class ${buf[4]}`);
  if (buf[5] !== 1) throw new Error(`${file}: not little-endian`);
  const u16 = (at) => buf.readUInt16LE(at);
  const u32 = (at) => buf.readUInt32LE(at);
  const word = (at) => (is64 ? Number(buf.readBigUInt64LE(at)) : u32(at));
  const inFile = (offset, size) => {
    if (offset + size > buf.length) throw new Error(`${file}: truncated (need ${offset + size} bytes, have ${buf.length})`);
  };

  const type = u16(16);
  const machineCode = u16(18);
  const flags = u32(is64 ? 48 : 36);
  const shoff = word(is64 ? 40 : 32);
  const shentsize = u16(is64 ? 58 : 46);
  const shnum = u16(is64 ? 60 : 48);
  inFile(shoff, shentsize * shnum);
  const sections = [];
  for (let i = 0; i < shnum; i++) {
    const at = shoff + i * shentsize;
    sections.push(is64
      ? { type: u32(at + 4), offset: word(at + 24), size: word(at + 32), link: u32(at + 40), entsize: word(at + 56) }
      : { type: u32(at + 4), offset: u32(at + 16), size: u32(at + 20), link: u32(at + 24), entsize: u32(at + 36) });
  }
  const stringAt = (section, index) => {
    if (!section) throw new Error(`${file}: a section links to no string table`);
    const start = section.offset + index;
    const end = buf.indexOf(0, start);
    if (end < 0 || end > section.offset + section.size) throw new Error(`${file}: string outside its table`);
    return buf.toString('latin1', start, end);
  };

  const exported = [];
  const undefinedSymbols = [];
  for (const dynsym of sections.filter((s) => s.type === SHT_DYNSYM)) {
    inFile(dynsym.offset, dynsym.size);
    const strtab = sections[dynsym.link];
    for (let at = dynsym.offset + dynsym.entsize; at < dynsym.offset + dynsym.size; at += dynsym.entsize) {
      const name = u32(at);
      const info = buf[at + (is64 ? 4 : 12)];
      const other = buf[at + (is64 ? 5 : 13)];
      const shndx = u16(at + (is64 ? 6 : 14));
      const bind = info >> 4;
      if (bind !== STB_GLOBAL && bind !== STB_WEAK && bind !== STB_GNU_UNIQUE) continue;
      if (shndx === 0) {
        undefinedSymbols.push(stringAt(strtab, name));
      } else if ((other & 3) === 0 || (other & 3) === STV_PROTECTED) {
        exported.push(stringAt(strtab, name));
      }
    }
  }

  const needed = [];
  for (const dynamic of sections.filter((s) => s.type === SHT_DYNAMIC)) {
    inFile(dynamic.offset, dynamic.size);
    const strtab = sections[dynamic.link];
    const entry = is64 ? 16 : 8;
    for (let at = dynamic.offset; at < dynamic.offset + dynamic.size; at += entry) {
      const tag = word(at);
      if (tag === 0) break;
      if (tag === DT_NEEDED) needed.push(stringAt(strtab, word(at + entry / 2)));
    }
  }

  // Elf_Verneed and Elf_Vernaux have the same layout in both classes.
  const versions = {};
  for (const verneed of sections.filter((s) => s.type === SHT_GNU_VERNEED)) {
    inFile(verneed.offset, verneed.size);
    const strtab = sections[verneed.link];
    for (let at = verneed.offset, more = true; more;) {
      const count = u16(at + 2);
      const lib = stringAt(strtab, u32(at + 4));
      let aux = at + u32(at + 8);
      for (let i = 0; i < count; i++) {
        (versions[lib] ??= []).push(stringAt(strtab, u32(aux + 8)));
        aux += u32(aux + 12);
      }
      more = u32(at + 12) !== 0;
      at += u32(at + 12);
    }
  }

  let floatAbi;
  if (machineCode === 40) {
    floatAbi = flags & EF_ARM_ABI_FLOAT_HARD ? 'hard' : flags & EF_ARM_ABI_FLOAT_SOFT ? 'soft' : 'unstated';
  }
  return {
    bits: is64 ? 64 : 32,
    shared: type === 3,
    machine: MACHINES[machineCode] ?? `machine ${machineCode}`,
    flags,
    floatAbi,
    exported: [...new Set(exported)].sort(),
    undefinedSymbols: [...new Set(undefinedSymbols)].sort(),
    needed,
    versions,
    stripped: !sections.some((s) => s.type === SHT_SYMTAB),
  };
}

// The newest version of each versioned prefix (GLIBC_2.17, GLIBCXX_3.4.21, ...)
// that the object asks for: the oldest C and C++ runtimes it loads with.
export function newestVersions(elf) {
  const newest = {};
  const parts = (v) => v.split('.').map(Number);
  const newer = (a, b) => {
    const [x, y] = [parts(a), parts(b)];
    for (let i = 0; i < Math.max(x.length, y.length); i++) if ((x[i] ?? 0) !== (y[i] ?? 0)) return (x[i] ?? 0) > (y[i] ?? 0);
    return false;
  };
  for (const name of Object.values(elf.versions).flat()) {
    const m = /^([A-Z_]+?)_(\d+(?:\.\d+)*)$/.exec(name);
    if (!m) continue;
    if (!newest[m[1]] || newer(m[2], newest[m[1]])) newest[m[1]] = m[2];
  }
  return newest;
}
