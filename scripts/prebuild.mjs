#!/usr/bin/env node
// Builds the addon alone and stores it as the prebuilt for a platform:
//   npm run build-prebuild                         this machine's tag
//   node scripts/prebuild.mjs --tag linux-arm-softfp -- \
//     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armv7a-softfp.cmake -DSTRICTCODEC_ARM_SYSROOT=...
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { build, root } from './build.mjs';

const require = createRequire(import.meta.url);
const { ADDON, prebuildTags } = require('../lib/platform.js');

const args = process.argv.slice(2);
const dash = args.indexOf('--');
const extra = dash >= 0 ? args.slice(dash + 1) : [];
const own = dash >= 0 ? args.slice(0, dash) : args;
const tagAt = own.indexOf('--tag');
const tag = tagAt >= 0 ? own[tagAt + 1] : prebuildTags()[0];
if (!tag || prebuildTags().length > 1 && tagAt < 0) {
  console.error('strictcodec: this node does not state its float ABI; pass --tag linux-arm-hf or linux-arm-softfp');
  process.exit(1);
}

try {
  const buildDir = build({
    buildDir: path.join(root, 'build-prebuild', tag),
    extra: ['-DSTRICTCODEC_TESTS=OFF', '-DSTRICTCODEC_FAULT_ADDON=OFF', '-DCMAKE_MODULE_LINKER_FLAGS_RELEASE=-s', ...extra],
  });
  const target = path.join(root, 'prebuilds', tag, ADDON);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.copyFileSync(path.join(buildDir, ADDON), target);
  console.log(`strictcodec: ${path.relative(root, target)} (${fs.statSync(target).size} bytes)`);
} catch (err) {
  console.error(err.message);
  process.exit(err.exitCode ?? 1);
}
