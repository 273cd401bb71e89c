#!/usr/bin/env node
// npm's install step for the published package: a prebuilt addon for this
// platform if one ships and loads, else a build from source with CMake of the
// addon alone, in a temporary directory, of which only build/strictcodec.node
// is kept. In a development checkout it does nothing: `npm test` and
// `npm run build` build there, with the tests.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { ADDON_ONLY, build, installAddon, root } from './build.mjs';

const require = createRequire(import.meta.url);
const { prebuildCandidates, prebuildTags } = require('../lib/platform.js');

function loadError(file) {
  try {
    require(file);
    return null;
  } catch (err) {
    return err;
  }
}

// Tests never ship in the package, so their presence marks a checkout.
if (fs.existsSync(path.join(root, '.git')) || fs.existsSync(path.join(root, 'test', 'native'))) {
  console.log('strictcodec: development checkout, not building on install (npm test builds)');
  process.exit(0);
}

const fromSource = process.env.npm_config_build_from_source === 'true' || process.env.STRICTCODEC_BUILD_FROM_SOURCE === '1';
if (!fromSource) {
  for (const file of prebuildCandidates(root)) {
    if (!fs.existsSync(file)) continue;
    const err = loadError(file);
    if (!err) {
      console.log(`strictcodec: using ${path.relative(root, file)}`);
      process.exit(0);
    }
    console.log(`strictcodec: ${path.relative(root, file)} does not load here (${err.message.split('\n')[0]}); building from source`);
  }
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-build-'));
try {
  const buildDir = build({ buildDir: work, extra: ADDON_ONLY, targets: ['strictcodec'] });
  const built = installAddon(buildDir, path.join(root, 'build'));
  const err = loadError(built);
  if (err) throw new Error(`${built} was built but does not load: ${err.message.split('\n')[0]}`);
  console.log(`strictcodec: built ${path.relative(root, built)} from source`);
} catch (err) {
  fs.rmSync(path.join(root, 'build'), { recursive: true, force: true });
  console.error(`strictcodec: no prebuilt addon fits this platform (tag ${prebuildTags().join(' or ')}) and the build ` +
                `from source failed:\n  ${err.message}\nIt needs CMake >= 3.20 and a C++20 compiler on PATH.`);
  process.exitCode = 1;
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
