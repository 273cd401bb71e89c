#!/usr/bin/env node
// npm's install step for the published package: a prebuilt addon for this
// platform if one ships and loads, else a build from source with CMake
// (the addon only: no tests). In a development checkout it does nothing:
// `npm test` and `npm run build` build there, with the tests.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { build, root } from './build.mjs';

const require = createRequire(import.meta.url);
const { ADDON, prebuildCandidates } = require('../lib/platform.js');

function loads(file) {
  try {
    require(file);
    return true;
  } catch {
    return false;
  }
}

// Tests never ship in the package, so their presence marks a checkout.
if (fs.existsSync(path.join(root, '.git')) || fs.existsSync(path.join(root, 'test', 'native'))) {
  console.log('strictcodec: development checkout, not building on install (npm test builds)');
  process.exit(0);
}

const fromSource = process.env.npm_config_build_from_source === 'true' || process.env.STRICTCODEC_BUILD_FROM_SOURCE === '1';
if (!fromSource) {
  const prebuilt = prebuildCandidates(root).find((file) => fs.existsSync(file) && loads(file));
  if (prebuilt) {
    console.log(`strictcodec: using ${path.relative(root, prebuilt)}`);
    process.exit(0);
  }
}

try {
  const buildDir = build({ extra: ['-DSTRICTCODEC_TESTS=OFF', '-DSTRICTCODEC_FAULT_ADDON=OFF'] });
  const built = path.join(buildDir, ADDON);
  if (!loads(built)) throw new Error(`${built} was built but does not load`);
  console.log(`strictcodec: built ${path.relative(root, built)} from source`);
} catch (err) {
  console.error(`strictcodec: no prebuilt addon fits this platform and the build from source failed:\n  ${err.message}\n` +
                'It needs CMake >= 3.20 and a C++20 compiler on PATH.');
  process.exit(1);
}
