'use strict';
// The command line resolves every label to the encoding the library resolves
// it to, and rejects what the library rejects.
const test = require('node:test');
const assert = require('node:assert/strict');
const { addon } = require('./helpers');
const { ENCODINGS, resolveLabel } = require('../lib/cli/encodings.js');

// encodeWithBuffer copies its input unchecked exactly when both labels name
// the same encoding. These bytes are malformed, or decode to other characters,
// in every other encoding, so for any other pair they come out changed (or the
// call throws): a copy shows which encoding the library took a label for.
const probe = Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i);

function isCopy(fromLabel, toLabel) {
  let out;
  try {
    out = addon.encodeWithBuffer(probe, fromLabel, toLabel);
  } catch {
    return false;
  }
  return Buffer.compare(out, probe) === 0;
}

// The names of the encodings the library takes `label` for: one name, or none
// when it rejects the label.
function libraryEncodings(label) {
  const names = ENCODINGS.filter(({ name }) => isCopy(label, name)).map(({ name }) => name);
  if (names.length === 0) {
    assert.throws(() => addon.decode(new Uint8Array(0), label),
      { message: `Unsupported encoding label: ${label}` }, `library on ${JSON.stringify(label)}`);
  }
  return names;
}

function assertSameResolution(label) {
  const record = resolveLabel(label);
  assert.deepEqual(libraryEncodings(label), record ? [record.name] : [], JSON.stringify(label));
}

test('the probe tells every two encodings apart', () => {
  for (const from of ENCODINGS) {
    for (const to of ENCODINGS) {
      assert.equal(isCopy(from.name, to.name), from === to, `${from.name} -> ${to.name}`);
    }
  }
});

test('every label, in any ASCII case and between ASCII whitespace, names the same encoding in both', () => {
  // The labels of the standard's data and of the command line's table: a
  // label missing from either table, or added to one, shows up here.
  const standard = require('../data/encoding-standard/encodings.json');
  const nameOf = new Map(standard.flatMap(({ encodings }) => encodings)
    .flatMap(({ name, labels }) => labels.map((label) => [label, name])));
  const labels = new Set([...nameOf.keys(), ...ENCODINGS.flatMap((e) => e.labels)]);
  const mixed = (label) => label.replace(/[a-z]/g, (c, i) => (i % 2 ? c.toUpperCase() : c));
  for (const label of labels) {
    for (const variant of [label, label.toUpperCase(), ` \t\n\f\r${mixed(label)}\r\n\f\t `]) {
      assert.equal(resolveLabel(variant)?.name, nameOf.get(label), JSON.stringify(variant));
      assertSameResolution(variant);
    }
  }
});

test('labels outside the table resolve as the library resolves them', () => {
  const cases = [
    [' \t\n\f\rShift_JIS\r\n', 'Shift_JIS'], ['UTF8', 'UTF-8'], ['Latin1', 'windows-1252'],
    ['x-user-defined', 'x-user-defined'], [`${' '.repeat(300)}utf-8${'\t'.repeat(300)}`, 'UTF-8'],
    // Only ASCII whitespace is stripped and only A-Z are folded; the label
    // goes on past a NUL.
    ['\u00a0utf-8', undefined], ['utf-8\u000b', undefined], ['', undefined], ['SJİS', undefined],
    ['\u212aoi8-r', undefined], ['utf-8\u0000', undefined], ['\u0000utf-8', undefined],
  ];
  for (const [label, name] of cases) {
    assert.equal(resolveLabel(label)?.name, name, JSON.stringify(label));
    assertSameResolution(label);
  }
});
