#!/usr/bin/env node
'use strict';
// Command-line converter over the library.
//
//   strictcodec                               decode the bundled sample and print it
//   strictcodec --from LABEL [FILE]           decode FILE (or standard input) and print the text
//   strictcodec --from LABEL --to LABEL [FILE]  convert bytes to bytes on standard output
//
// On failure it prints the library's message and exits with status 1.
const fs = require('node:fs');
const path = require('node:path');

const usage = 'usage: strictcodec [--from LABEL] [--to LABEL] [FILE]';

function parse(argv) {
  const options = { from: undefined, to: undefined, file: undefined };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--from' || arg === '--to') {
      if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a label`);
      options[arg.slice(2)] = argv[++i];
    } else if (arg === '-h' || arg === '--help') {
      options.help = true;
    } else if (arg.startsWith('--')) {
      throw new UsageError(`unknown option ${arg}`);
    } else if (options.file === undefined) {
      options.file = arg;
    } else {
      throw new UsageError('only one input file');
    }
  }
  return options;
}

class UsageError extends Error {}

function main(argv) {
  let options;
  try {
    options = parse(argv);
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    process.stderr.write(`strictcodec: ${err.message}\n${usage}\n`);
    return 2;
  }
  if (options.help) {
    process.stdout.write(`${usage}\n`);
    return 0;
  }
  if (argv.length === 0) {
    options.from = 'windows-1252';
    options.file = path.join(__dirname, 'sample-windows-1252.txt');
  }
  const { decode, encodeWithBuffer } = require('..');
  let input;
  try {
    input = fs.readFileSync(options.file === undefined || options.file === '-' ? 0 : options.file);
  } catch (err) {
    process.stderr.write(`strictcodec: ${err.message}\n`);
    return 1;
  }
  try {
    if (options.to !== undefined) {
      process.stdout.write(encodeWithBuffer(input, options.from ?? 'utf-8', options.to));
    } else {
      process.stdout.write(decode(input, options.from ?? 'utf-8'));
    }
  } catch (err) {
    if (typeof err?.code !== 'string') throw err;
    process.stderr.write(`strictcodec: ${err.message}\n`);
    return 1;
  }
  return 0;
}

process.exitCode = main(process.argv.slice(2));
