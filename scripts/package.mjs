#!/usr/bin/env node
// npm run package: builds and checks every prebuilt of PREBUILT_TARGETS
// (scripts/prebuild.mjs), packs the package with them into dist/ and prints
// the tarball's path as its last line.
//   npm run package [-- --tags linux-x64,linux-arm64]
// prebuilds/ is emptied first, so the tarball carries exactly the tags built
// now, and emptied again at the end, so that a later `npm pack` of the
// checkout is the plain source package. A tag that fails to build or check
// fails the whole run.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { root } from './build.mjs';
import { PREBUILT_TARGETS, buildPrebuilt, describe } from './prebuild.mjs';

const args = process.argv.slice(2);
const tagsAt = args.indexOf('--tags');
const tags = tagsAt >= 0 ? args[tagsAt + 1].split(',') : Object.keys(PREBUILT_TARGETS);
const unknown = tags.filter((tag) => !PREBUILT_TARGETS[tag]);

function npm(npmArgs) {
  // The npm that runs this script, else the one beside this node.
  const cli = process.env.npm_execpath;
  const [command, prefix] = cli && cli.endsWith('.js') ? [process.execPath, [cli]] : ['npm', []];
  const result = spawnSync(command, [...prefix, ...npmArgs], { cwd: root, encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  if (result.status !== 0) throw new Error(`npm ${npmArgs.join(' ')} exited with ${result.status ?? result.error?.message}`);
  return result.stdout;
}

try {
  if (unknown.length) throw new Error(`unknown tag ${unknown.join(', ')}; known: ${Object.keys(PREBUILT_TARGETS).join(', ')}`);
  fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });
  for (const tag of tags) {
    console.error(`strictcodec: building prebuilds/${tag}`);
    // Build output goes to stderr: stdout ends with the tarball's path.
    const { file, elf } = buildPrebuilt(tag, { stdio: ['ignore', process.stderr, 'inherit'] });
    console.log(`strictcodec: ${path.relative(root, file)}: ${describe(file, elf)}`);
  }
  const dist = path.join(root, 'dist');
  fs.mkdirSync(dist, { recursive: true });
  const [packed] = JSON.parse(npm(['pack', '--json', '--pack-destination', dist]));
  const shipped = packed.files.map((f) => f.path).filter((f) => f.startsWith('prebuilds/')).sort();
  const wanted = tags.map((tag) => `prebuilds/${tag}/strictcodec.node`).sort();
  if (shipped.join() !== wanted.join()) throw new Error(`the tarball carries ${shipped.join(', ') || 'no prebuilt'}, not ${wanted.join(', ')}`);
  console.log(`strictcodec: ${packed.entryCount} files, ${packed.size} bytes packed, ${packed.unpackedSize} unpacked`);
  console.log(path.join(dist, packed.filename));
} catch (err) {
  console.error(`strictcodec: ${err.message}`);
  process.exitCode = err.exitCode ?? 1;
} finally {
  fs.rmSync(path.join(root, 'prebuilds'), { recursive: true, force: true });
}
