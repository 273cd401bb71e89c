'use strict';
// The shipped addon's binary face: one dynamic export, no API version
// declaration, and nothing of the fault-injection test build.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const buildDir = process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build');
const shipped = path.join(buildDir, 'strictcodec.node');
const skip = fs.existsSync(shipped) ? false : `${shipped} is not built`;

// Names of the defined dynamic symbols, from nm or readelf; null when
// neither tool runs.
function definedDynamicSymbols(file) {
  const nm = spawnSync('nm', ['-D', '--defined-only', file], { encoding: 'utf8' });
  if (!nm.error && nm.status === 0) {
    return nm.stdout.split('\n').filter(Boolean).map((line) => line.trim().split(/\s+/).pop());
  }
  const readelf = spawnSync('readelf', ['--dyn-syms', '-W', file], { encoding: 'utf8' });
  if (!readelf.error && readelf.status === 0) {
    // "   Num:    Value          Size Type    Bind   Vis      Ndx Name"
    return readelf.stdout.split('\n')
      .map((line) => line.trim().split(/\s+/))
      .filter((f) => /^\d+:$/.test(f[0]) && f.length >= 8 && f[6] !== 'UND')
      .map((f) => f[7].replace(/@.*$/, ''));
  }
  return null;
}

test('strictcodec.node exports napi_register_module_v1 and nothing else', { skip }, (t) => {
  const symbols = definedDynamicSymbols(shipped);
  if (symbols === null) {
    t.skip('neither nm nor readelf is available');
    return;
  }
  assert.deepEqual(symbols, ['napi_register_module_v1']);
  for (const name of ['NODE_API_MODULE_GET_API_VERSION', 'node_api_module_get_api_version_v1']) {
    assert.ok(!symbols.includes(name), `${name} declares a Node-API version`);
  }
});

test('strictcodec.node contains nothing of the fault-injection build', { skip }, () => {
  // Debug information names the source tree, whatever its name; "default"
  // (std::default_delete) is no find either.
  const root = path.resolve(__dirname, '..');
  const text = fs.readFileSync(shipped).toString('latin1').split(root).join('');
  const found = text.match(/[\w.]*(?<!de)fault[\w.]*/i);
  assert.equal(found, null, `found ${found}`);
});
