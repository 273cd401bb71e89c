'use strict';
// The browsers' conformance vectors for EUC-JP, ISO-2022-JP and Shift_JIS,
// as JavaScript sees them: decode throws exactly for the vectors with
// errors, whose replacement-mode text encodeWithBuffer(bytes, label,
// 'utf-8') gives back; encode gives the bytes or throws for unmappables.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { readVectors } = require('./vectors');

const root = path.resolve(__dirname, '..');
const addon = require(path.join(process.env.STRICTCODEC_BUILD_DIR || path.join(root, 'build'), 'strictcodec.node'));

const labels = new Set(['euc-jp', 'iso-2022-jp', 'shift_jis']);
const fromHex = (h) => Buffer.from(h === '' ? [] : h.split(' ').map((b) => Number.parseInt(b, 16)));
const hasBom = (bytes) => (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) ||
  (bytes[0] === 0xfe && bytes[1] === 0xff) || (bytes[0] === 0xff && bytes[1] === 0xfe);

test('Japanese conformance vectors', () => {
  const vectors = readVectors()
    .filter((v) => (v.kind === 'decode' || v.kind === 'encode') && labels.has(v.label.toLowerCase()));
  const seen = new Set(vectors.map((v) => v.label.toLowerCase()));
  assert.deepEqual([...seen].sort(), [...labels].sort(), 'vectors for each of the three encodings');

  for (const v of vectors) {
    if (v.kind === 'decode') {
      const bytes = fromHex(v.bytes);
      assert.ok('text' in v.expect, `${v.id}: unexpected vector form`);
      if (v.expect.errors) {
        assert.throws(() => addon.decode(bytes, v.label), /unmappable/, v.id);
        if (!hasBom(bytes)) assert.equal(addon.encodeWithBuffer(bytes, v.label, 'utf-8').toString('utf8'), v.expect.text, v.id);
      } else {
        assert.equal(addon.decode(bytes, v.label), v.expect.text, v.id);
      }
    } else if (v.desc === 'SO/SI ESC') {
      // URL-parser behaviour: the encoder itself reports SO, SI and ESC.
      assert.throws(() => addon.encode(v.text, v.label), /unmappable/, v.id);
    } else if (v.expect.unmappable) {
      assert.throws(() => addon.encode(v.text, v.label), /unmappable/, v.id);
    } else {
      assert.deepEqual(addon.encode(v.text, v.label), fromHex(v.expect.bytes), v.id);
    }
  }
});
