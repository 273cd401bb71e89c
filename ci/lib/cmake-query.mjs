#!/usr/bin/env node
// Asks CMake's file API what a configured build knows about a target,
// instead of reading its console output or generated makefiles.
//   node ci/lib/cmake-query.mjs request BUILD          before configuring BUILD
//   node ci/lib/cmake-query.mjs includes BUILD TARGET  one include directory a line
//   node ci/lib/cmake-query.mjs link BUILD TARGET      one link fragment a line (flags, libraries)
//   node ci/lib/cmake-query.mjs artifact BUILD TARGET  the file the target builds
import fs from 'node:fs';
import path from 'node:path';

const [what, build, name] = process.argv.slice(2);
const api = path.join(build ?? '', '.cmake', 'api', 'v1');

function target() {
  const reply = path.join(api, 'reply');
  const index = fs.readdirSync(reply).filter((f) => f.startsWith('index-')).sort().pop();
  if (!index) throw new Error(`${reply}: no reply (run "request" before configuring)`);
  const read = (file) => JSON.parse(fs.readFileSync(path.join(reply, file), 'utf8'));
  const codemodel = read(index).objects.find((o) => o.kind === 'codemodel');
  const found = read(codemodel.jsonFile).configurations[0].targets.find((t) => t.name === name);
  if (!found) throw new Error(`${build}: no target ${name}`);
  return read(found.jsonFile);
}

try {
  if (what === 'request') {
    fs.mkdirSync(path.join(api, 'query'), { recursive: true });
    fs.writeFileSync(path.join(api, 'query', 'codemodel-v2'), '');
  } else if (what === 'includes') {
    const dirs = target().compileGroups.flatMap((g) => (g.includes ?? []).map((i) => i.path));
    console.log([...new Set(dirs)].join('\n'));
  } else if (what === 'link') {
    console.log((target().link?.commandFragments ?? []).map((f) => f.fragment).join('\n'));
  } else if (what === 'artifact') {
    console.log(path.resolve(build, target().artifacts[0].path));
  } else {
    throw new Error(`unknown query ${what}`);
  }
} catch (err) {
  console.error(`cmake-query: ${err.message}`);
  process.exit(1);
}
