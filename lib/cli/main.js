'use strict';
// The command line: arguments, input and output, exit status. The
// conversion itself is converter.js.
const fs = require('node:fs');
const path = require('node:path');
const tty = require('node:tty');
const crypto = require('node:crypto');
const { parseArguments, UsageError } = require('./options.js');
const { ENCODINGS, resolveLabel } = require('./encodings.js');

const USAGE = 'usage: strictcodec [-f LABEL] [-t LABEL] [--replace] [-o FILE] [FILE]';

const HELP = `${USAGE}
       strictcodec --list | --version | --help

Converts FILE (standard input when FILE is - or not given) from one encoding
of the WHATWG Encoding Standard to another, strictly: malformed input or a
character the target cannot encode ends the run with a message that says what
and where (byte offset from 0, line and column from 1).

  -f, --from LABEL    encoding of the input (default UTF-8); a byte order mark
                      at the start of the input overrides it and is dropped
  -t, --to LABEL      encoding of the output (default: the text as UTF-8).
                      UTF-16LE and UTF-16BE are written without a byte order
                      mark. With the same encoding on both sides the input is
                      checked and copied unchanged.
      --replace       malformed input becomes U+FFFD instead of an error;
                      characters the target cannot encode still fail
  -o, --output FILE   write FILE through a temporary file beside it, renamed
                      when the conversion succeeds; on failure none is left
  -l, --list          print every encoding with its labels
  -V, --version       print the version
  -h, --help          print this help

Without -o the output goes to standard output as it is made: what was written
before a failing point stays written. With no arguments and a terminal on
standard input, the bundled sample (windows-1252) is printed.

Exit status: 0 done (also when the reader of standard output goes away);
1 malformed input, a character that cannot be encoded, an unknown label, or
an input or output that cannot be read or written; 2 a usage error.
`;

// A failure told to the user in one line, without a stack.
class Failure extends Error {}

const COLLECT_AFTER = 32 << 20;
require('node:v8').setFlagsFromString('--expose-gc');
const gc = require('node:vm').runInNewContext('gc');
const collect = typeof gc === 'function' ? gc : () => {};

// "ENOENT: no such file or directory, open 'x'" -> "no such file or directory".
function reason(err) {
  const match = /^[A-Z0-9_]+: (.*?)(?:, \w+(?: '.*')?)?$/s.exec(err.message ?? '');
  return match ? match[1] : String(err.message ?? err);
}

function report(text) {
  try {
    fs.writeSync(2, `strictcodec: ${text}\n`);
  } catch {
    // Standard error is gone: nothing else can say it.
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function readSome(fd, buffer, offset, length) {
  for (;;) {
    try {
      return await new Promise((resolve, reject) => {
        fs.read(fd, buffer, offset, length, null, (err, count) => (err ? reject(err) : resolve(count)));
      });
    } catch (err) {
      if (err.code !== 'EAGAIN' && err.code !== 'EINTR') throw err;
      await pause(5);  // a non-blocking descriptor that has nothing yet
    }
  }
}

async function writeAll(fd, buffer) {
  let done = 0;
  while (done < buffer.length) {
    try {
      done += await new Promise((resolve, reject) => {
        fs.write(fd, buffer, done, buffer.length - done, null, (err, count) => (err ? reject(err) : resolve(count)));
      });
    } catch (err) {
      if (err.code !== 'EAGAIN' && err.code !== 'EINTR') throw err;
      await pause(5);
    }
  }
}

function encodingOf(label) {
  const encoding = resolveLabel(label);
  if (encoding === undefined) {
    throw new Failure(`unsupported encoding label ${JSON.stringify(label)} (strictcodec --list shows them)`);
  }
  return encoding;
}

// A file written under a temporary name beside its place, and renamed there
// by commit(); discard() removes it. Signals that end the run remove it too.
class PendingFile {
  constructor(file) {
    this.file = file;
    this.temp = path.join(path.dirname(file),
                          `.${path.basename(file)}.${process.pid}.${crypto.randomBytes(4).toString('hex')}.tmp`);
    // The handlers come first: a signal that arrives while the file is
    // being made then still finds it to remove.
    this.onSignal = (signal) => {
      this.discard();
      process.kill(process.pid, signal);
    };
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.once(signal, this.onSignal);
    try {
      this.fd = fs.openSync(this.temp, 'wx', 0o666);
    } catch (err) {
      this.release();
      throw new Failure(`cannot write ${file}: ${reason(err)}`);
    }
  }

  commit() {
    this.release();
    try {
      fs.closeSync(this.fd);
      this.fd = undefined;
      fs.renameSync(this.temp, this.file);
    } catch (err) {
      this.discard();
      throw new Failure(`cannot write ${this.file}: ${reason(err)}`);
    }
  }

  discard() {
    this.release();
    if (this.fd !== undefined) {
      try {
        fs.closeSync(this.fd);
      } catch {
        // Removed below either way.
      }
      this.fd = undefined;
    }
    try {
      fs.unlinkSync(this.temp);
    } catch {
      // Already gone.
    }
  }

  release() {
    for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.removeListener(signal, this.onSignal);
  }
}

async function convert(options) {
  const from = encodingOf(options.from ?? 'utf-8');
  const to = options.to === undefined ? undefined : encodingOf(options.to);
  const { Converter, ConversionError } = require('./converter.js');
  const converter = new Converter({ from, to, replace: options.replace });

  const inputName = options.file === undefined || options.file === '-' ? 'standard input' : options.file;
  let input = 0;
  if (inputName !== 'standard input') {
    try {
      input = fs.openSync(options.file, 'r');
    } catch (err) {
      throw new Failure(`cannot read ${options.file}: ${reason(err)}`);
    }
  }
  if (options.output !== undefined && fs.statSync(options.output, { throwIfNoEntry: false })?.isDirectory()) {
    throw new Failure(`cannot write ${options.output}: is a directory`);
  }
  const pending = options.output === undefined ? undefined : new PendingFile(options.output);
  const output = pending === undefined ? 1 : pending.fd;
  const outputName = pending === undefined ? 'standard output' : options.output;
  let produced = 0;
  try {
    for (;;) {
      const room = converter.room();
      let count;
      try {
        count = await readSome(input, converter.work, room.offset, room.length);
      } catch (err) {
        throw new Failure(`cannot read ${inputName}: ${reason(err)}`);
      }
      let pieces;
      let failure;
      try {
        pieces = converter.feed(count, count === 0);
      } catch (err) {
        if (!(err instanceof ConversionError)) throw err;
        pieces = err.pieces;
        failure = new Failure(err.message);
      }
      for (const piece of pieces) {
        try {
          await writeAll(output, piece);
        } catch (err) {
          // The reader has gone (a pipe, or a socket as a parent process may
          // give): stop quietly.
          if ((err.code === 'EPIPE' || err.code === 'ECONNRESET') && pending === undefined) return 0;
          throw new Failure(`cannot write ${outputName}: ${reason(err)}`);
        }
      }
      if (failure) throw failure;
      if (count === 0) break;
      // The library's results are external memory, which V8 reclaims late;
      // collecting after every so many bytes of output keeps the process
      // small (a collection of this small heap takes well under a millisecond).
      for (const piece of pieces) produced += piece.length;
      if (produced >= COLLECT_AFTER) {
        produced = 0;
        collect();
      }
    }
    pending?.commit();
    return 0;
  } finally {
    pending?.discard();
    if (input !== 0) fs.closeSync(input);
  }
}

async function main(argv) {
  let options;
  try {
    options = parseArguments(argv);
  } catch (err) {
    if (!(err instanceof UsageError)) throw err;
    report(`${err.message}\n${USAGE}\nTry 'strictcodec --help'.`);
    return 2;
  }
  try {
    if (options.help) {
      await writeAll(1, Buffer.from(HELP));
      return 0;
    }
    if (options.version) {
      await writeAll(1, Buffer.from(`strictcodec ${require('../../package.json').version}\n`));
      return 0;
    }
    if (options.list) {
      const lines = ENCODINGS.map((e) => `${e.name}: ${e.labels.join(', ')}\n`).join('');
      await writeAll(1, Buffer.from(lines));
      return 0;
    }
    if (argv.length === 0 && tty.isatty(0)) {
      options.from = 'windows-1252';
      options.file = path.join(__dirname, '..', '..', 'bin', 'sample-windows-1252.txt');
    }
    return await convert(options);
  } catch (err) {
    if (err.code === 'EPIPE' || err.code === 'ECONNRESET') return 0;
    report(err instanceof Failure ? err.message : String(err?.message ?? err));
    return 1;
  }
}

module.exports = { main, HELP };
