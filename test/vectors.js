'use strict';
// The web-platform-tests encoding vectors (data/wpt-encoding/vectors.json;
// its README says what each form of vector means for this library), read
// once for the tests that run them.
const fs = require('node:fs');
const path = require('node:path');

const vectorsFile = path.join(__dirname, '..', 'data', 'wpt-encoding', 'vectors.json');

let vectors;

// Every vector, in the file's order. Throws, failing the test that asked,
// when the file is missing or holds no vectors.
function readVectors() {
  if (vectors === undefined) {
    let parsed;
    try {
      parsed = JSON.parse(fs.readFileSync(vectorsFile, 'utf8'));
    } catch (error) {
      throw new Error(`the web-platform-tests vectors cannot be read from ${vectorsFile}: ${error.message}`);
    }
    if (!Array.isArray(parsed.vectors) || parsed.vectors.length === 0) {
      throw new Error(`${vectorsFile} has no "vectors" array`);
    }
    vectors = parsed.vectors;
  }
  return vectors;
}

module.exports = { readVectors, vectorsFile };
