'use strict';
// The command line's table of encodings and labels is the one the library
// documents (docs/encodings.md, generated from the standard's data), and it
// resolves labels the way the library does.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { addon } = require('./helpers');
const { ENCODINGS, resolveLabel } = require('../lib/cli/encodings.js');

test('the table lists the encodings and labels of docs/encodings.md, in order', () => {
  const doc = fs.readFileSync(path.join(__dirname, '..', 'docs', 'encodings.md'), 'utf8');
  const rows = [...doc.matchAll(/^\| ([^|`]+?) \| [^|]+ \| (`.*`) \|$/gm)]
    .map(([, name, labels]) => ({ name, labels: [...labels.matchAll(/`([^`]+)`/g)].map((m) => m[1]) }));
  assert.deepEqual(ENCODINGS.map(({ name, labels }) => ({ name, labels })), rows);
});

test('labels resolve as the library resolves them', () => {
  const cases = [
    [' \t\n\f\rShift_JIS\r\n', 'Shift_JIS'], ['UTF8', 'UTF-8'], ['Latin1', 'windows-1252'], ['x-user-defined', 'x-user-defined'],
    ['\u00a0utf-8', undefined], ['utf-8\u000b', undefined], ['', undefined], ['SJİS', undefined],
  ];
  for (const [label, name] of cases) {
    assert.equal(resolveLabel(label)?.name, name, JSON.stringify(label));
    let known = true;
    try {
      addon.decode(new Uint8Array(0), label);
    } catch {
      known = false;
    }
    assert.equal(known, name !== undefined, `library on ${JSON.stringify(label)}`);
  }
});
