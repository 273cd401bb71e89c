'use strict';
// Run in a project that installed the packed tarball, by the node of the
// platform under test: the three functions convert and fail as they should,
// and, where argv[2] names one, the addon that loaded is that one, relative
// to the installed package (e.g. prebuilds/linux-arm64/strictcodec.node).
const assert = require('node:assert/strict');
const path = require('node:path');
const sc = require('strictcodec');

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const text = 'ASCII long enough for the vector loops, then: caf\u00e9 \u3042\u3044 \u20ac.'.repeat(5);
const cases = [
  ['encode windows-1252', () => hex(sc.encode('caf\u00e9 \u20ac', 'windows-1252')), '636166e92080'],
  ['decode shift_jis', () => sc.decode(Buffer.from('82a082a2', 'hex'), 'shift_jis'), '\u3042\u3044'],
  ['encodeWithBuffer euc-jp to utf-8', () => hex(sc.encodeWithBuffer(Buffer.from('a4a2', 'hex'), 'euc-jp', 'utf-8')), 'e38182'],
  ['utf-8 round trip', () => sc.decode(sc.encode(text, 'utf-8'), 'utf-8'), text],
  ['gb18030 round trip', () => sc.decode(sc.encode(text, 'gb18030'), 'gb18030'), text],
  ['decode of malformed utf-8', () => sc.decode(Uint8Array.of(0x61, 0xff), 'utf-8'), { code: 'InvalidArg' }],
  ['encode of an unmappable character', () => sc.encode('\u3042', 'iso-8859-2'), { code: 'InvalidArg' }],
];
for (const [name, run, want] of cases) {
  if (want.code) assert.throws(run, (err) => err instanceof Error && err.code === want.code, name);
  else assert.equal(run(), want, name);
}

// Node.js lists a loaded addon in require.cache; Bun and Deno do not, and
// are run without the argument.
if (process.argv[2] === undefined) {
  console.log(`${cases.length} conversions right`);
} else {
  const pkg = path.dirname(require.resolve('strictcodec/package.json'));
  const loaded = Object.keys(require.cache).filter((f) => f.endsWith('.node')).map((f) => path.relative(pkg, f));
  assert.deepEqual(loaded, [process.argv[2]], 'the addon that loaded');
  console.log(`${cases.length} conversions right, loaded ${loaded[0]}`);
}
