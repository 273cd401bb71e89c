'use strict';
// Loads the native addon and re-exports its functions unchanged. Order: an
// explicit file (STRICTCODEC_ADDON), an explicit build (STRICTCODEC_BUILD_DIR),
// the prebuilt for this platform, then the local build from `npm install`
// or `npm run build`.
const path = require('node:path');
const { ADDON, prebuildCandidates, prebuildTags } = require('./lib/platform.js');

function candidates() {
  const files = [];
  if (process.env.STRICTCODEC_ADDON) files.push(path.resolve(process.env.STRICTCODEC_ADDON));
  if (process.env.STRICTCODEC_BUILD_DIR) files.push(path.resolve(process.env.STRICTCODEC_BUILD_DIR, ADDON));
  files.push(...prebuildCandidates(__dirname));
  files.push(path.join(__dirname, 'build', ADDON));
  return files;
}

function load() {
  const failures = [];
  for (const file of candidates()) {
    try {
      return require(file);
    } catch (err) {
      // A missing file, or one this process cannot load (another float ABI or
      // architecture reads as "cannot open shared object file"): try the next.
      failures.push(`${file}: ${err.code === 'MODULE_NOT_FOUND' ? 'not found' : err.message.split('\n')[0]}`);
    }
  }
  const abi = process.config?.variables?.arm_float_abi;
  throw new Error(
    `strictcodec: no native addon loads for ${process.platform}-${process.arch}` +
      `${abi ? ` (float ABI ${abi})` : ''}, Node.js ${process.version}, prebuilt tag` +
      ` ${prebuildTags().join(' or ')}. Looked for:\n  ${failures.join('\n  ')}\n` +
      'Build it from source with `npm rebuild strictcodec` (needs CMake and a C++20 compiler).');
}

const addon = load();
// One plain assignment per name: Node.js finds the names that an ES module
// can import from this file by reading its source, and it sees through these
// but not through an object literal of member expressions.
exports.encode = addon.encode;
exports.encodeWithBuffer = addon.encodeWithBuffer;
exports.decode = addon.decode;
