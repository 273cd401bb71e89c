#!/usr/bin/env node
// npm test: installs the packages package.json names if they are missing,
// builds, checks the generated tables against the generator (from
// the Encoding Standard's data in data/), runs the native tests with CTest
// and the JavaScript tests with node --test.
import fs from 'node:fs';
import path from 'node:path';
import { build, root, run } from './build.mjs';

// A fresh checkout has none of the packages package.json names (the build
// takes the Node-API headers from node-api-headers, the packaging test packs
// it, the benchmark texts' references come from iconv-lite): npm ci brings
// them, as the README's set-up does.
function installMissingPackages() {
  const pkg = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
  const names = [...Object.keys(pkg.dependencies ?? {}), ...Object.keys(pkg.devDependencies ?? {})];
  const missing = names.filter((name) => !fs.existsSync(path.join(root, 'node_modules', ...name.split('/'), 'package.json')));
  if (!missing.length) return;
  console.log(`npm test: ${missing.join(', ')} not installed; running npm ci`);
  // Under npm, npm_execpath is npm's own script.
  const npm = process.env.npm_execpath;
  if (npm) run(process.execPath, [npm, 'ci', '--no-audit', '--no-fund']);
  else run('npm', ['ci', '--no-audit', '--no-fund']);
}

try {
  installMissingPackages();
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
