'use strict';
// Loads the native addon and re-exports its functions unchanged.
const path = require('node:path');

function load() {
  const candidates = [];
  if (process.env.STRICTCODEC_ADDON) candidates.push(path.resolve(process.env.STRICTCODEC_ADDON));
  candidates.push(path.join(__dirname, 'build', 'strictcodec.node'));
  const errors = [];
  for (const file of candidates) {
    try {
      return require(file);
    } catch (err) {
      if (err.code !== 'MODULE_NOT_FOUND' && !/cannot open shared object/.test(err.message)) throw err;
      errors.push(`${file}: ${err.message.split('\n')[0]}`);
    }
  }
  throw new Error(`strictcodec: no native addon found; looked for:\n  ${errors.join('\n  ')}\n` +
                  'Run `npm run build` to build it from source.');
}

const addon = load();
module.exports = {
  encode: addon.encode,
  encodeWithBuffer: addon.encodeWithBuffer,
  decode: addon.decode,
};
