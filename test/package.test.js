'use strict';
// The published package: `npm pack`, then `npm install <tarball>` into an
// empty project, offline. With a prebuilt for this platform inside, the
// install compiles nothing; without one, it builds from source.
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
// script sees the same platform as the test (an emulated ARM node has none).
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

function emptyProject(dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'package.json'), JSON.stringify({ name: 'consumer', version: '1.0.0', private: true }));
  return dir;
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

const skip = process.env.STRICTCODEC_SANITIZED ? 'packaging is not what the sanitizer build checks (npm would run under the preloaded runtime)'
  : !npmCli ? 'npm is not installed beside this node' : !fs.existsSync(built) ? `no ${built}: build first` : false;

test('npm pack + offline npm install into an empty project', { skip, timeout: 240000 }, async (t) => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'strictcodec-package-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));

  const packed = npm(['pack', '--pack-destination', work, '--json'], root);
  assert.equal(packed.status, 0, packed.out);
  const info = JSON.parse(packed.out.slice(packed.out.indexOf('[')))[0];
  const files = info.files.map((f) => f.path);
  for (const want of ['index.js', 'index.d.ts', 'lib/platform.js', 'CMakeLists.txt', 'src/exports.map', 'scripts/install.mjs']) {
    assert.ok(files.includes(want), `${want} missing from the tarball`);
  }
  const stray = files.filter((f) => /^(test|build[^/]*|node_modules|ci|tools|\.ci)\//.test(f));
  assert.deepEqual(stray, [], 'tests and build trees stay out of the tarball');
  const source = path.join(work, info.filename);

  // The same tarball with this build as the platform's prebuilt.
  const staged = path.join(work, 'staged');
  fs.mkdirSync(staged);
  assert.equal(spawnSync('tar', ['xzf', source, '-C', staged]).status, 0);
  const pkg = path.join(staged, 'package');
  const prebuilt = path.join(pkg, 'prebuilds', prebuildTags()[0], ADDON);
  fs.mkdirSync(path.dirname(prebuilt), { recursive: true });
  fs.copyFileSync(built, prebuilt);
  fs.mkdirSync(path.join(work, 'with-prebuilt'));
  const repacked = npm(['pack', '--pack-destination', path.join(work, 'with-prebuilt'), '--json'], pkg);
  assert.equal(repacked.status, 0, repacked.out);
  const withPrebuilt = path.join(work, 'with-prebuilt', JSON.parse(repacked.out.slice(repacked.out.indexOf('[')))[0].filename);

  await t.test('with a prebuilt: installs without compiling', () => {
    const project = emptyProject(path.join(work, 'uses-prebuilt'));
    const installed = npm(['install', '--offline', '--foreground-scripts', withPrebuilt], project);
    if (installed.status !== 0 && /ENOTCACHED/.test(installed.out)) {
      t.skip(`dependencies are not in the npm cache (run npm ci once): ${installed.out.split('\n')[0]}`);
      return;
    }
    assert.equal(installed.status, 0, installed.out);
    assert.match(installed.out, /strictcodec: using prebuilds\//);
    const dir = path.join(project, 'node_modules', 'strictcodec');
    assert.ok(!fs.existsSync(path.join(dir, 'build')), 'nothing was compiled');
    const got = useInstalled(project);
    expectWorking(got, project);
    assert.match(got.loaded[0], /prebuilds/);
  });

  const cmake = spawnSync('cmake', ['--version']).status === 0;
  await t.test('without a prebuilt: builds from source', { skip: !cmake && 'cmake is not on PATH' }, () => {
    const project = emptyProject(path.join(work, 'from-source'));
    const installed = npm(['install', '--offline', '--foreground-scripts', source], project);
    if (installed.status !== 0 && /ENOTCACHED/.test(installed.out)) {
      t.skip('dependencies are not in the npm cache (run npm ci once)');
      return;
    }
    assert.equal(installed.status, 0, installed.out);
    assert.match(installed.out, /strictcodec: built build\/strictcodec\.node from source/);
    const got = useInstalled(project);
    expectWorking(got, project);
    assert.match(got.loaded[0], /build\/strictcodec\.node$/);
  });
});
