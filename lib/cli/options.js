'use strict';
// The command line's arguments, read the way iconv users type them.

class UsageError extends Error {}

// Options that take a value: every spelling maps to the field it sets.
const VALUED = new Map([
  ['--from', 'from'], ['-f', 'from'],
  ['--to', 'to'], ['-t', 'to'],
  ['--output', 'output'], ['-o', 'output'],
]);
const FLAGS = new Map([
  ['--replace', 'replace'],
  ['--list', 'list'], ['-l', 'list'],
  ['--version', 'version'], ['-V', 'version'],
  ['--help', 'help'], ['-h', 'help'],
]);

// Returns { from, to, output, file, replace, list, version, help }; throws
// UsageError for an unknown option, a missing value or a second FILE.
function parseArguments(argv) {
  const options = { from: undefined, to: undefined, output: undefined, file: undefined,
                    replace: false, list: false, version: false, help: false };
  let onlyOperands = false;
  const operand = (arg) => {
    if (options.file !== undefined) throw new UsageError(`only one input file can be named (got ${options.file} and ${arg})`);
    options.file = arg;
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (onlyOperands || arg === '-' || !arg.startsWith('-')) {
      operand(arg);
      continue;
    }
    if (arg === '--') {
      onlyOperands = true;
      continue;
    }
    if (FLAGS.has(arg)) {
      options[FLAGS.get(arg)] = true;
      continue;
    }
    const equals = arg.startsWith('--') ? arg.indexOf('=') : -1;
    const name = equals >= 0 ? arg.slice(0, equals) : arg.startsWith('--') ? arg : arg.slice(0, 2);
    const field = VALUED.get(name);
    if (field === undefined) throw new UsageError(`unknown option ${JSON.stringify(arg)}`);
    if (equals >= 0) {
      options[field] = arg.slice(equals + 1);
    } else if (name !== arg) {
      options[field] = arg.slice(2);  // -fLABEL
    } else if (i + 1 < argv.length) {
      options[field] = argv[++i];
    } else {
      throw new UsageError(`option ${arg} needs a value`);
    }
  }
  return options;
}

module.exports = { parseArguments, UsageError };
