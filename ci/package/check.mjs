// The installed package from an ES module: named, default, namespace and
// dynamic imports, all of the same three functions.
import assert from 'node:assert/strict';
import strictcodec, { decode, encode, encodeWithBuffer } from 'strictcodec';
import * as namespace from 'strictcodec';

const dynamic = await import('strictcodec');
for (const sc of [strictcodec, namespace, dynamic]) {
  for (const [name, fn] of Object.entries({ decode, encode, encodeWithBuffer })) assert.equal(sc[name], fn, name);
}
for (const sc of [{ decode, encode, encodeWithBuffer }, strictcodec, namespace, dynamic]) {
  assert.equal(sc.decode(sc.encode('\u00e9\u20ac', 'windows-1252'), 'windows-1252'), '\u00e9\u20ac');
  assert.equal(sc.encodeWithBuffer(Uint8Array.of(0xe9), 'windows-1252', 'utf-8').toString('hex'), 'c3a9');
}
console.log('named, default, namespace and dynamic imports work');
