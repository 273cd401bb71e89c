#!/usr/bin/env node
// Builds the addon alone, stripped, as the prebuilt for one tag, and checks it:
//   npm run build-prebuild                      this machine's tag
//   npm run build-prebuild -- --tag linux-arm64  a tag of PREBUILT_TARGETS (cross-built)
//   npm run build-prebuild -- --tag android-arm -- -DCMAKE_TOOLCHAIN_FILE=... (any tag, own cmake arguments)
// The file goes to prebuilds/<tag>/strictcodec.node.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ADDON_ONLY, build, installAddon, root } from './build.mjs';
import { newestVersions, readElf } from './elf.mjs';

const require = createRequire(import.meta.url);
const { prebuildTags } = require('../lib/platform.js');

// What `npm run package` ships, and what each file must be (`elf`). A tag
// other than this machine's own is cross-built with its toolchain file and
// the Debian cross compiler `cross`-g++ (package g++-`cross`, _ written -).
export const PREBUILT_TARGETS = {
  'linux-x64': { elf: { bits: 64, machine: 'x86-64' } },
  'linux-arm64': { cross: 'aarch64-linux-gnu', toolchain: 'aarch64-linux-gnu.cmake', elf: { bits: 64, machine: 'aarch64' } },
  'linux-arm-hf': {
    cross: 'arm-linux-gnueabihf', toolchain: 'arm-linux-gnueabihf.cmake', elf: { bits: 32, machine: 'arm', floatAbi: 'hard' },
  },
};

const onPath = (program) => spawnSync('sh', ['-c', 'command -v "$1"', 'sh', program], { stdio: 'ignore' }).status === 0;

// The Debian cross compiler for `cross`, installed with apt-get when missing
// and this process may (root); otherwise an error that names the package.
export function ensureCrossCompiler(cross) {
  if (onPath(`${cross}-g++`)) return;
  const pkg = `g++-${cross.replaceAll('_', '-')}`;
  if (process.getuid?.() !== 0 || !onPath('apt-get')) {
    throw new Error(`${cross}-g++ not found: install Debian's ${pkg} (apt-get install ${pkg})`);
  }
  console.error(`strictcodec: installing ${pkg}`);
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  for (const args of [['update', '-qq'], ['install', '-y', '-qq', '--no-install-recommends', pkg]]) {
    const result = spawnSync('apt-get', args, { stdio: ['ignore', 'ignore', 'inherit'], env });
    if (result.status !== 0) throw new Error(`apt-get ${args.join(' ')} failed`);
  }
  if (!onPath(`${cross}-g++`)) throw new Error(`${pkg} installed but ${cross}-g++ is not on PATH`);
}

// Throws unless `file` is a shared object for `want` that exports
// napi_register_module_v1 alone, stripped if `want.stripped`. Returns what
// was read, for the report.
export function checkPrebuilt(file, want) {
  const elf = readElf(file);
  const faults = [];
  if (!elf.shared) faults.push('not a shared object');
  if (elf.bits !== want.bits || elf.machine !== want.machine) faults.push(`${elf.bits}-bit ${elf.machine}, want ${want.bits}-bit ${want.machine}`);
  if (want.floatAbi && elf.floatAbi !== want.floatAbi) faults.push(`float ABI ${elf.floatAbi}, want ${want.floatAbi}`);
  if (elf.exported.join(' ') !== 'napi_register_module_v1') faults.push(`exports ${elf.exported.join(' ') || 'nothing'}`);
  if (want.stripped && !elf.stripped) faults.push('not stripped');
  if (faults.length) throw new Error(`${file}: ${faults.join('; ')}`);
  return elf;
}

export function describe(file, elf) {
  const versions = Object.entries(newestVersions(elf)).map(([k, v]) => `${k} ${v}`).join(', ');
  return `${fs.statSync(file).size} bytes, ${elf.bits}-bit ${elf.machine}${elf.floatAbi ? ` ${elf.floatAbi}-float` : ''}, ` +
    `exports ${elf.exported.join(' ')}, needs ${elf.needed.join(' ') || 'no library'}${versions ? ` (${versions})` : ''}`;
}

// Builds, installs and checks prebuilds/<tag>/strictcodec.node. `extra` are
// further cmake arguments (a tag outside PREBUILT_TARGETS needs its toolchain there).
export function buildPrebuilt(tag, { extra = [], stdio } = {}) {
  const target = PREBUILT_TARGETS[tag];
  const args = [...ADDON_ONLY];
  if (target?.cross && prebuildTags()[0] !== tag) {
    ensureCrossCompiler(target.cross);
    args.push(`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, 'cmake', 'toolchains', target.toolchain)}`);
  } else if (target && prebuildTags()[0] !== tag && !extra.length) {
    throw new Error(`${tag} is built on its own platform (this is ${prebuildTags()[0]})`);
  }
  const buildDir = build({ buildDir: path.join(root, 'build-prebuild', tag), extra: [...args, ...extra], targets: ['strictcodec'], stdio });
  const dir = path.join(root, 'prebuilds', tag);
  fs.rmSync(dir, { recursive: true, force: true });
  const file = installAddon(buildDir, dir, { stdio });
  const elf = target ? checkPrebuilt(file, { ...target.elf, stripped: true }) : readElf(file);
  return { file, elf };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const dash = args.indexOf('--');
  const extra = dash >= 0 ? args.slice(dash + 1) : [];
  const own = dash >= 0 ? args.slice(0, dash) : args;
  const tagAt = own.indexOf('--tag');
  const tag = tagAt >= 0 ? own[tagAt + 1] : prebuildTags()[0];
  try {
    const { file, elf } = buildPrebuilt(tag, { extra });
    console.log(`strictcodec: ${path.relative(root, file)}: ${describe(file, elf)}`);
  } catch (err) {
    console.error(`strictcodec: ${err.message}`);
    process.exit(err.exitCode ?? 1);
  }
}
