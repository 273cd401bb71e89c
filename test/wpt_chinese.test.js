'use strict';
// The browsers' conformance vectors for gbk, gb18030 and Big5 through the
// three functions: decode throws exactly on the vectors whose replacement
// output holds a decoder error, and encode exactly on the unmappable ones.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { readVectors } = require('./vectors');

const buildDir = process.env.STRICTCODEC_BUILD_DIR || path.join(__dirname, '..', 'build');
const { decode, encode, encodeWithBuffer } = require(path.join(buildDir, 'strictcodec.node'));
const chinese = new Set(['gbk', 'gb18030', 'big5']);

const fromHex = (s) => Uint8Array.from(s.split(' ').filter(Boolean), (b) => parseInt(b, 16));
// A byte order mark picks the decoder whatever the label (see the vectors' README).
const startsWithBom = (hex) => /^(EF BB BF|FE FF|FF FE)( |$)/.test(hex);
const toHex = (buf) => [...buf].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');

test('gbk, gb18030 and Big5 conformance vectors', () => {
  const vectors = readVectors()
    .filter((v) => chinese.has(v.label.toLowerCase()) && (v.kind === 'decode' || v.kind === 'encode'));
  assert.ok(vectors.length > 0);
  for (const v of vectors) {
    if (v.kind === 'decode' && 'text' in v.expect && !startsWithBom(v.bytes)) {
      const bytes = fromHex(v.bytes);
      assert.strictEqual(encodeWithBuffer(bytes, v.label, 'utf-8').toString('utf8'), v.expect.text, v.id);
      if (v.expect.errors) {
        assert.throws(() => decode(bytes, v.label), Error, v.id);
      } else {
        assert.strictEqual(decode(bytes, v.label), v.expect.text, v.id);
      }
    } else if (v.kind === 'encode' && v.expect.bytes !== undefined) {
      assert.strictEqual(toHex(encode(v.text, v.label)), v.expect.bytes, v.id);
    } else if (v.kind === 'encode' && v.expect.unmappable) {
      assert.throws(() => encode(v.text, v.label), Error, v.id);
    }
  }
});
