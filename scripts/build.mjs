#!/usr/bin/env node
// Configures and builds the addon and the native tests with CMake.
//   node scripts/build.mjs [--build-dir DIR] [--type Release|Debug] [-- extra cmake args]
import { spawnSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export function run(command, args, options = {}) {
  const result = spawnSync(command, args, { stdio: 'inherit', cwd: root, ...options });
  if (result.error) throw new Error(`${command}: ${result.error.message}`);
  if (result.status !== 0) {
    const err = new Error(`${command} ${args.join(' ')} exited with ${result.status ?? result.signal}`);
    err.exitCode = result.status ?? 1;
    throw err;
  }
}

// The options that leave only the shipped addon to build: no native tests,
// no fault-injection or benchmark addons.
export const ADDON_ONLY = ['-DSTRICTCODEC_TESTS=OFF', '-DSTRICTCODEC_FAULT_ADDON=OFF', '-DSTRICTCODEC_BENCH_FLOOR=OFF'];

export function build({ buildDir = path.join(root, 'build'), type = 'Release', extra = [], targets = [], stdio } = {}) {
  const options = stdio ? { stdio } : {};
  run('cmake', ['-S', root, '-B', buildDir, `-DCMAKE_BUILD_TYPE=${type}`,
                `-DNODE_EXECUTABLE=${process.execPath}`, ...extra], options);
  run('cmake', ['--build', buildDir, '--parallel', String(Math.max(1, os.availableParallelism?.() ?? os.cpus().length)),
                ...(targets.length ? ['--target', ...targets] : [])], options);
  return buildDir;
}

// Installs the addon of a configured and built tree as DIR/strictcodec.node.
export function installAddon(buildDir, dir, { strip = true, stdio } = {}) {
  run('cmake', ['--install', buildDir, '--component', 'addon', '--prefix', dir, ...(strip ? ['--strip'] : [])],
      stdio ? { stdio } : {});
  return path.join(dir, 'strictcodec.node');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const dash = args.indexOf('--');
  const extra = dash >= 0 ? args.slice(dash + 1) : [];
  const opt = (name) => { const i = args.indexOf(name); return i >= 0 && (dash < 0 || i < dash) ? args[i + 1] : undefined; };
  try {
    build({ buildDir: opt('--build-dir') ? path.resolve(opt('--build-dir')) : undefined, type: opt('--type') ?? 'Release', extra });
  } catch (err) {
    console.error(err.message);
    process.exit(err.exitCode ?? 1);
  }
}
