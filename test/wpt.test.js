'use strict';
// The web-platform-tests encoding vectors, run through the strict functions:
// what a browser API reports as replacement text or an error is here a
// thrown error, with the replacement text still visible through
// encodeWithBuffer, which does not fail on malformed input.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { readVectors } = require('./vectors');

const addon = require(process.env.STRICTCODEC_BUILD_DIR
  ? path.join(process.env.STRICTCODEC_BUILD_DIR, 'strictcodec.node')
  : path.join(__dirname, '..', 'build', 'strictcodec.node'));

const hexBytes = (hex) => Uint8Array.from(hex.split(' ').filter(Boolean), (b) => Number.parseInt(b, 16));
const toHex = (bytes) => Array.from(bytes, (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
const decodingMessage = (label) => `Decoding from ${label} to UTF-8 had unmappable characters`;
const encodingMessage = (label) => `Encoding UTF-8 to ${label} had unmappable characters`;

// encodeWithBuffer returns the bytes unchanged for two labels of one
// encoding; for any two different encodings it sniffs FF FE, decodes the
// lone FF after it and gives the U+FFFD in some other form or throws.
function isEncoding(label, name) {
  const probe = Uint8Array.of(0xff, 0xfe, 0xff);
  try {
    return toHex(addon.encodeWithBuffer(probe, label, name)) === toHex(probe);
  } catch {
    return false;
  }
}

// The replacement-mode decode of `bytes`: transcoded to an encoding whose
// output is UTF-8 and differs from the source (same-encoding input would
// come back unchecked).
function replacementText(bytes, label) {
  const target = isEncoding(label, 'UTF-8') ? 'utf-16le' : 'utf-8';
  return Buffer.from(addon.encodeWithBuffer(bytes, label, target)).toString('utf8');
}

function outcome(fn) {
  try {
    return { value: fn() };
  } catch (error) {
    return { threw: error.message };
  }
}

// Vectors whose semantics this library has no counterpart for.
const skipped = [
  [(v) => v.semantics === 'TextDecoder ignoreBOM', 'the ignoreBOM option: a byte order mark here always chooses the decoder and is dropped'],
];

// Each check throws an AssertionError on a mismatch.
function checkLabel(v) {
  if (v.expect.encoding !== null) {
    assert.strictEqual(addon.decode(new Uint8Array(0), v.label), '');
    assert.ok(isEncoding(v.label, v.expect.encoding), `${JSON.stringify(v.label)} is not ${v.expect.encoding}`);
  } else if (v.note && /replacement encoding/.test(v.note)) {
    // Known difference: get an encoding gives the replacement encoding,
    // which TextDecoder alone refuses.
    assert.ok(isEncoding(v.label, 'replacement'), `${JSON.stringify(v.label)} is not replacement`);
  } else {
    assert.throws(() => addon.decode(new Uint8Array(0), v.label), { message: `Unsupported encoding label: ${v.label}` });
  }
}

// The encoding a leading byte order mark chooses, as a label, or null.
function markOf(bytes) {
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return { label: 'utf-8', name: 'UTF-8' };
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return { label: 'utf-16le', name: 'UTF-16LE' };
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return { label: 'utf-16be', name: 'UTF-16BE' };
  return null;
}

function checkDecode(v) {
  const bytes = hexBytes(v.bytes);
  const e = v.expect;
  const mark = markOf(bytes);
  if (mark && !isEncoding(v.label, mark.name) && !('notText' in e)) {
    // Known difference: a mark of another encoding chooses that encoding
    // (FE FF before gb18030 bytes is a UTF-16BE mark), so the label's own
    // expectation does not apply.
    const got = outcome(() => addon.decode(bytes, v.label));
    const viaMark = outcome(() => addon.decode(bytes, mark.label));
    assert.strictEqual(got.value, viaMark.value);
    assert.strictEqual('threw' in got, 'threw' in viaMark);
  } else if ('notText' in e) {
    // Known difference: the mark of another encoding chooses that encoding.
    assert.ok(v.bomOf, 'notText without a byte order mark');
    const got = outcome(() => addon.decode(bytes, v.label));
    const viaMark = outcome(() => addon.decode(bytes, v.bomOf));
    assert.strictEqual(got.value, viaMark.value);
    assert.strictEqual('threw' in got, 'threw' in viaMark);
  } else if ('firstCodeUnit' in e) {
    assert.strictEqual(replacementText(bytes, v.label).charCodeAt(0), e.firstCodeUnit);
  } else if (e.error === true) {
    assert.throws(() => addon.decode(bytes, v.label), { message: decodingMessage(v.label) });
  } else if (e.decodes === true) {
    assert.strictEqual(typeof addon.decode(bytes, v.label), 'string');
  } else if (e.errors === false) {
    assert.strictEqual(addon.decode(bytes, v.label), e.text);
  } else if (e.errors === true) {
    assert.throws(() => addon.decode(bytes, v.label), { message: decodingMessage(v.label) });
    assert.strictEqual(replacementText(bytes, v.label), e.text);
  } else {
    assert.fail(`unknown decode expectation ${JSON.stringify(e)}`);
  }
}

function checkEncode(v) {
  const e = v.expect;
  // Known difference: the ISO-2022-JP encoder rejects SO, SI and ESC,
  // which the URL parser lets through.
  const rejectedControls = isEncoding(v.label, 'ISO-2022-JP') && /[\x0E\x0F\x1B]/.test(v.text);
  if (e.unmappable === true || rejectedControls) {
    assert.throws(() => addon.encode(v.text, v.label), { message: encodingMessage(v.label) });
  } else if ('bytes' in e) {
    assert.strictEqual(toHex(addon.encode(v.text, v.label)), e.bytes);
  } else if ('roundTrip' in e) {
    assert.strictEqual(addon.decode(addon.encode(v.text, v.label), v.label), e.roundTrip);
  } else {
    assert.fail(`unknown encode expectation ${JSON.stringify(e)}`);
  }
}

const checks = { label: checkLabel, decode: checkDecode, encode: checkEncode };

let vectors;
try {
  vectors = readVectors();
} catch (error) {
  test('web-platform-tests encoding vectors', () => {
    throw error;
  });
}
if (vectors) {
  const bySource = new Map();
  for (const v of vectors) {
    if (!bySource.has(v.source)) bySource.set(v.source, []);
    bySource.get(v.source).push(v);
  }
  // One test per web-platform-tests file; a failure lists the vectors that
  // did not hold, with their ids.
  for (const [source, group] of bySource) {
    test(source, (t) => {
      const failures = [];
      const skips = new Map();
      for (const v of group) {
        const skip = skipped.find(([matches]) => matches(v));
        if (skip) {
          skips.set(skip[1], (skips.get(skip[1]) || 0) + 1);
          continue;
        }
        try {
          checks[v.kind](v);
        } catch (error) {
          const detail = error.message.replace(/\s+/g, ' ').slice(0, 240);
          failures.push(`${v.id} (${v.label}: ${v.desc}): ${detail}`);
        }
      }
      for (const [reason, n] of skips) t.diagnostic(`skipped ${n}: ${reason}`);
      if (failures.length) {
        assert.fail(`${failures.length} of ${group.length} vectors failed:\n  ${failures.slice(0, 25).join('\n  ')}`);
      }
    });
  }
}
