// The installed package from an ES module: default and namespace imports.
import assert from 'node:assert/strict';
import strictcodec from 'strictcodec';
import * as namespace from 'strictcodec';

for (const sc of [strictcodec, namespace.default]) {
  assert.equal(sc.decode(sc.encode('\u00e9\u20ac', 'windows-1252'), 'windows-1252'), '\u00e9\u20ac');
  assert.equal(typeof sc.encodeWithBuffer, 'function');
}
console.log('default and namespace imports work');
