'use strict';
// Loaded with `deno test --require`. Deno's node:test records a t.skip()
// but reports the test as "ok", so a check that did not run would read as
// passed. Every test function gets a context whose skip() also prints
// "SKIPPED: <test>: <reason>", which ci/runtimes.sh reports as a skip.
const Module = require('node:module');

function marked(fn) {
  if (typeof fn !== 'function') return fn;
  return function (t, ...rest) {
    if (t && typeof t.skip === 'function' && !t.skip.marked) {
      const skip = t.skip;
      t.skip = function (reason) {
        process.stdout.write(`SKIPPED: ${t.name}: ${reason ?? '(no reason given)'}\n`);
        return skip.call(this, reason);
      };
      t.skip.marked = true;
      const sub = t.test;
      if (typeof sub === 'function') t.test = function (...args) { return sub.apply(this, withMarks(args)); };
    }
    return fn.call(this, t, ...rest);
  };
}

// The test function is the last argument of test(name, options, fn).
function withMarks(args) {
  return args.map((arg, i) => (i === args.length - 1 ? marked(arg) : arg));
}

let wrapped;
const load = Module._load;
Module._load = function (request, ...rest) {
  const exported = load.call(this, request, ...rest);
  if (request !== 'node:test' && request !== 'test') return exported;
  if (!wrapped) {
    wrapped = function test(...args) { return exported.apply(this, withMarks(args)); };
    Object.assign(wrapped, exported);
    wrapped.test = wrapped;
  }
  return wrapped;
};
