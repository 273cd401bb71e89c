// The installed package from an ES module: named, default and namespace imports.
import assert from 'node:assert/strict';
import strictcodec, { decode, encode, encodeWithBuffer } from 'strictcodec';
import * as namespace from 'strictcodec';

for (const sc of [{ decode, encode, encodeWithBuffer }, strictcodec, namespace]) {
  assert.equal(sc.decode(sc.encode('\u00e9\u20ac', 'windows-1252'), 'windows-1252'), '\u00e9\u20ac');
  assert.equal(sc.encodeWithBuffer(Uint8Array.of(0xe9), 'windows-1252', 'utf-8').toString('hex'), 'c3a9');
}
console.log('named, default and namespace imports work');
