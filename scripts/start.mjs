#!/usr/bin/env node
// npm start: builds the addon when it is missing (the addon alone: no tests,
// no fault-injection or benchmark addons), then runs the command-line
// converter with the given arguments (none: the bundled sample).
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { ADDON_ONLY, build, root } from './build.mjs';

if (!fs.existsSync(path.join(root, 'build', 'strictcodec.node'))) {
  try {
    build({ extra: ADDON_ONLY, targets: ['strictcodec'] });
  } catch (err) {
    console.error(err.message);
    process.exit(err.exitCode ?? 1);
  }
}
// Without arguments the sample is named outright, so that it is printed also
// when standard input is no terminal (the converter would read it instead).
const args = process.argv.length > 2 ? process.argv.slice(2)
  : ['--from', 'windows-1252', path.join(root, 'bin', 'sample-windows-1252.txt')];
const result = spawnSync(process.execPath, [path.join(root, 'bin', 'strictcodec.js'), ...args], { stdio: 'inherit' });
process.exit(result.status ?? 1);
