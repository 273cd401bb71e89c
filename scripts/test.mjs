#!/usr/bin/env node
// npm test: builds, checks the generated tables against the generator (from
// the Encoding Standard's data in data/), runs the native tests with CTest
// and the JavaScript tests with node --test.
import fs from 'node:fs';
import path from 'node:path';
import { build, root, run } from './build.mjs';

try {
  const buildDir = build({ extra: ['-DSTRICTCODEC_TESTS=ON', '-DSTRICTCODEC_FAULT_ADDON=ON'] });
  run(process.execPath, [path.join(root, 'tools', 'gen_tables.mjs'), '--check']);
  run('ctest', ['--test-dir', buildDir, '--output-on-failure']);
  const tests = fs.readdirSync(path.join(root, 'test'))
    .filter((f) => f.endsWith('.test.js') || f.endsWith('.test.mjs'))
    .sort()
    .map((f) => path.join('test', f));
  run(process.execPath, ['--expose-gc', '--test', ...tests], {
    env: { ...process.env, STRICTCODEC_BUILD_DIR: buildDir },
  });
} catch (err) {
  console.error(err.message);
  process.exit(err.exitCode ?? 1);
}
