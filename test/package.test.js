'use strict';
// The published package: `npm pack`, then `npm install <tarball>` into an
// empty project, offline. With a prebuilt for this platform inside, the
// install compiles nothing; without one, it builds from source. The
// installed package is then imported in every form that users write, from
// JavaScript and from TypeScript.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { ADDON, prebuildTags } = require('../lib/platform.js');

const root = path.join(__dirname, '..');
const built = path.join(process.env.STRICTCODEC_BUILD_DIR || path.join(root, 'build'), ADDON);

// npm as installed beside this node, run by this node, so that the install
// script sees the same platform as the test. npm_execpath names another one
// (npm sets it for `npm test`; a node without npm of its own is given one).
function findNpm() {
  const candidates = [
    process.env.npm_execpath,
    path.join(path.dirname(process.execPath), '..', 'lib', 'node_modules', 'npm', 'bin', 'npm-cli.js'),
    path.join(path.dirname(process.execPath), 'node_modules', 'npm', 'bin', 'npm-cli.js'),
  ];
  return candidates.find((file) => file && /npm-cli\.js$/.test(file) && fs.existsSync(file));
}
const npmCli = findNpm();

// Children must not pick up this checkout's build or its npm context.
function cleanEnv() {
  const env = { ...process.env, PATH: `${path.dirname(process.execPath)}${path.delimiter}${process.env.PATH}` };
  for (const key of Object.keys(env)) {
    if (key.startsWith('STRICTCODEC_') || (key.startsWith('npm_') && key !== 'npm_config_cache')) delete env[key];
  }
  return env;
}

function run(args, cwd, options = {}) {
  const result = spawnSync(process.execPath, args, { cwd, env: cleanEnv(), encoding: 'utf8', timeout: 120000, ...options });
  return { status: result.status, out: `${result.stdout}${result.stderr}${result.error ? result.error.message : ''}` };
}

function npm(args, cwd) {
  return run([npmCli, '--no-audit', '--no-fund', '--loglevel=error', ...args], cwd);
}

// Packs the package in `dir` into `destination`; returns the tarball's path
// and its file list.
function pack(dir, destination) {
  fs.mkdirSync(destination, { recursive: true });
  const packed = npm(['pack', '--pack-destination', destination, '--json'], dir);
  assert.equal(packed.status, 0, packed.out);
  const info = JSON.parse(packed.out.slice(packed.out.indexOf('[')))[0];
  return { tarball: path.join(destination, info.filename), files: info.files.map((f) => f.path) };
}

function emptyProject(dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: 'consumer', version: '1.0.0', private: true }));
  return dir;
}

// The dependency goes in as a tarball packed from this checkout's
// node_modules, beside the package's: `npm install --offline` would need
// its registry metadata, which `npm ci` does not keep in the cache.
function installOffline(project, tarballs) {
  const installed = npm(['install', '--offline', '--foreground-scripts', ...tarballs], project);
  assert.equal(installed.status, 0, installed.out);
  return installed.out;
}

// Requires the installed package in `project`; reports which .node loaded.
function useInstalled(project) {
  const script = `
    const sc = require('strictcodec');
    const bytes = sc.encode('caf\\u00e9 \\u20ac', 'windows-1252');
    let code = 'no error';
    try { sc.decode(Uint8Array.of(0xff), 'utf-8'); } catch (e) { code = e.code; }
    console.log(JSON.stringify({
      hex: Buffer.from(bytes).toString('hex'),
      text: sc.decode(bytes, 'windows-1252'),
      code,
      loaded: Object.keys(require.cache).filter((f) => f.endsWith('.node')),
    }));`;
  const result = run(['-e', script], project);
  assert.equal(result.status, 0, result.out);
  return JSON.parse(result.out.trim().split('\n').pop());
}

function expectWorking(got, project) {
  assert.equal(got.hex, '636166e92080');
  assert.equal(got.text, 'caf\u00e9 \u20ac');
  assert.equal(got.code, 'InvalidArg');
  assert.equal(got.loaded.length, 1);
  assert.ok(got.loaded[0].startsWith(fs.realpathSync(path.join(project, 'node_modules', 'strictcodec'))), got.loaded[0]);
}

// The same calls in every import form; `ts` adds what --strict asks for and
// a misuse that the declarations must reject.
function body(ts) {
  return `
${ts ? 'let code: string' : 'let code'} = 'no error';
try { decode(Uint8Array.of(0xff), 'utf-8'); } catch (err) { code = ${ts ? '(err as StrictcodecError).code' : 'err.code'}; }
console.log(JSON.stringify({
  decode: decode(Uint8Array.of(0x82, 0xa0), 'shift_jis'),
  encode: Buffer.from(encode('\\u65e5\\u672c', 'euc-jp')).toString('hex'),
  encodeWithBuffer: Buffer.from(encodeWithBuffer(Uint8Array.of(0xe9), 'latin1', 'utf-8')).toString('hex'),
  code,
}));
${ts ? `function misuse() {
  // @ts-expect-error a string is no Uint8Array
  decode('68 69', 'utf-8');
}
void misuse;` : ''}
`;
}
const FROM_ESM_TYPES = "import type { StrictcodecError } from 'strictcodec';\n";
const FROM_CJS_TYPES = "type StrictcodecError = import('strictcodec').StrictcodecError;\n";
const PICK = 'const { decode, encode, encodeWithBuffer } = sc;\n';
const IMPORT_FORMS = [
  { name: 'CommonJS, destructured', file: 'destructured.cjs', head: "const { decode, encode, encodeWithBuffer } = require('strictcodec');\n" },
  { name: 'CommonJS, the module object', file: 'whole.cjs', head: `const sc = require('strictcodec');\n${PICK}` },
  { name: 'ESM, named imports', file: 'named.mjs', head: "import { decode, encode, encodeWithBuffer } from 'strictcodec';\n" },
  { name: 'ESM, default import', file: 'default.mjs', head: `import sc from 'strictcodec';\n${PICK}` },
  { name: 'ESM, namespace import', file: 'namespace.mjs', head: `import * as sc from 'strictcodec';\n${PICK}` },
  { name: 'ESM, dynamic import', file: 'dynamic.mjs', head: "const { decode, encode, encodeWithBuffer } = await import('strictcodec');\n" },
  { name: 'TypeScript nodenext, named imports', ts: 'nodenext', file: 'named.mts', run: 'named.mjs',
    head: `import { decode, encode, encodeWithBuffer } from 'strictcodec';\n${FROM_ESM_TYPES}` },
  { name: 'TypeScript nodenext, default import', ts: 'nodenext', file: 'default.mts', run: 'default.mjs',
    head: `import sc from 'strictcodec';\n${FROM_ESM_TYPES}${PICK}` },
  { name: 'TypeScript nodenext, namespace import', ts: 'nodenext', file: 'namespace.mts', run: 'namespace.mjs',
    head: `import * as sc from 'strictcodec';\n${FROM_ESM_TYPES}${PICK}` },
  { name: 'TypeScript nodenext, import = require', ts: 'nodenext', file: 'required.cts', run: 'required.cjs',
    head: `import sc = require('strictcodec');\n${FROM_CJS_TYPES}${PICK}` },
  { name: 'TypeScript commonjs, named imports', ts: 'commonjs', file: 'named.ts', run: 'named.js',
    head: `import { decode, encode, encodeWithBuffer } from 'strictcodec';\n${FROM_ESM_TYPES}` },
  { name: 'TypeScript commonjs, default import', ts: 'commonjs', file: 'default.ts', run: 'default.js',
    head: `import sc from 'strictcodec';\n${FROM_ESM_TYPES}${PICK}` },
  { name: 'TypeScript commonjs, namespace import', ts: 'commonjs', file: 'namespace.ts', run: 'namespace.js',
    head: `import * as sc from 'strictcodec';\n${FROM_ESM_TYPES}${PICK}` },
  { name: 'TypeScript commonjs, import = require', ts: 'commonjs', file: 'required.ts', run: 'required.js',
    head: `import sc = require('strictcodec');\n${FROM_CJS_TYPES}${PICK}` },
];
const IMPORTED = { decode: '\u3042', encode: 'c6fccbdc', encodeWithBuffer: 'c3a9', code: 'InvalidArg' };

// tsconfig for one module setting. The types of node come from this
// checkout; `esModuleInterop` is what `tsc --init` writes, and what a
// default import from a CommonJS module needs under `module: commonjs`.
function tsconfig(module) {
  return {
    compilerOptions: {
      module, target: 'es2022', strict: true, esModuleInterop: true, outDir: 'out', rootDir: '.',
      types: ['node'], typeRoots: [path.join(root, 'node_modules', '@types')],
    },
  };
}

// Writes every import form into `project`, compiles the TypeScript ones
// with one tsc run per module setting, and returns the file to run for each.
function writeImportForms(project) {
  const tsc = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
  assert.ok(fs.existsSync(tsc), `${tsc} is missing: run npm ci`);
  const runs = new Map();
  for (const module of ['nodenext', 'commonjs']) {
    const dir = path.join(project, `ts-${module}`);
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'tsconfig.json'), JSON.stringify(tsconfig(module)));
  }
  fs.mkdirSync(path.join(project, 'js'));
  for (const form of IMPORT_FORMS) {
    const dir = path.join(project, form.ts ? `ts-${form.ts}` : 'js');
    fs.writeFileSync(path.join(dir, form.file), form.head + body(Boolean(form.ts)));
    runs.set(form, form.ts ? path.join(dir, 'out', form.run) : path.join(dir, form.file));
  }
  for (const module of ['nodenext', 'commonjs']) {
    const compiled = run([tsc, '-p', path.join(project, `ts-${module}`)], project);
    assert.equal(compiled.status, 0, `tsc, module ${module}:\n${compiled.out}`);
  }
  return runs;
}

// Packaging is what the host build checks: the sanitizer build would run npm
// under its preloaded runtime, and an emulated node has no npm beside it.
const skip = process.env.STRICTCODEC_SANITIZED
  ? 'packaging is not what the sanitizer build checks (npm would run under the preloaded runtime)'
  : process.env.STRICTCODEC_NODE_COMMAND ? 'an emulated node runs the tests; the host leg installs the package' : false;

test('npm pack + offline npm install into an empty project', { skip, timeout: 300000 }, async (t) => {
  assert.ok(npmCli, 'npm is not installed beside this node: set npm_execpath to an npm-cli.js');
  assert.ok(fs.existsSync(built), `no ${built}: build first`);
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-package-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));

  const { tarball: source, files } = pack(root, work);
  for (const want of ['index.js', 'index.d.ts', 'lib/platform.js', 'CMakeLists.txt', 'src/exports.map', 'scripts/install.mjs', 'LICENSE']) {
    assert.ok(files.includes(want), `${want} missing from the tarball`);
  }
  const stray = files.filter((f) => /^(test|build[^/]*|node_modules|ci|tools|\.ci)\//.test(f));
  assert.deepEqual(stray, [], 'tests and build trees stay out of the tarball');
  const headersDir = path.join(root, 'node_modules', 'node-api-headers');
  assert.ok(fs.existsSync(headersDir), `${headersDir} is missing: run npm ci`);
  const { tarball: headers } = pack(headersDir, path.join(work, 'headers'));

  // The same tarball with this build as the platform's prebuilt.
  const staged = path.join(work, 'staged');
  fs.mkdirSync(staged);
  assert.equal(spawnSync('tar', ['xzf', source, '-C', staged]).status, 0);
  const pkg = path.join(staged, 'package');
  const prebuilt = path.join(pkg, 'prebuilds', prebuildTags()[0], ADDON);
  fs.mkdirSync(path.dirname(prebuilt), { recursive: true });
  fs.copyFileSync(built, prebuilt);
  const { tarball: withPrebuilt } = pack(pkg, path.join(work, 'with-prebuilt'));

  const usesPrebuilt = path.join(work, 'uses-prebuilt');
  await t.test('with a prebuilt: installs without compiling', () => {
    emptyProject(usesPrebuilt);
    assert.match(installOffline(usesPrebuilt, [withPrebuilt, headers]), /strictcodec: using prebuilds\//);
    const dir = path.join(usesPrebuilt, 'node_modules', 'strictcodec');
    assert.ok(!fs.existsSync(path.join(dir, 'build')), 'nothing was compiled');
    const got = useInstalled(usesPrebuilt);
    expectWorking(got, usesPrebuilt);
    assert.match(got.loaded[0], /prebuilds/);
  });

  await t.test('every import form, in JavaScript and TypeScript (--strict)', () => {
    assert.ok(fs.existsSync(path.join(usesPrebuilt, 'node_modules', 'strictcodec')), 'the install above failed');
    const runs = writeImportForms(usesPrebuilt);
    const got = {};
    const want = {};
    for (const form of IMPORT_FORMS) {
      const result = run([runs.get(form)], usesPrebuilt);
      const last = result.out.trim().split('\n').pop();
      got[form.name] = result.status === 0 && last.startsWith('{') ? JSON.parse(last) : result.out.split('\n').slice(0, 6).join('\n');
      want[form.name] = IMPORTED;
    }
    assert.deepEqual(got, want);
  });

  await t.test('without a prebuilt: builds from source', (st) => {
    if (spawnSync('cmake', ['--version']).status !== 0) {
      st.skip('cmake is not on PATH');
      return;
    }
    const project = emptyProject(path.join(work, 'from-source'));
    assert.match(installOffline(project, [source, headers]), /strictcodec: built build\/strictcodec\.node from source/);
    const got = useInstalled(project);
    expectWorking(got, project);
    assert.match(got.loaded[0], /build\/strictcodec\.node$/);
  });
});
