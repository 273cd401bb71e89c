'use strict';
// Which test files run where. Node.js runs every file. Bun (`bun test`) and
// Deno (`deno test -A`) load the addon through their own Node-API and run
// node:test files; they run the runtime-neutral files, which test the
// library through the calls any Node-API host offers. The others test
// Node.js's side of things, for the reason given. ci/runtimes.sh reads this
// list and fails on a test file that is in neither.
module.exports = {
  neutral: [
    'arguments.test.js',
    'buffer_results.test.js',
    'cli_cuts.test.js',
    'cli_encodings.test.js',
    'decode.test.js',
    'differences.test.js',
    'encode.test.js',
    'encode_with_buffer.test.js',
    'exports.test.js',
    'hostile.test.js',
    'limits.test.js',
    'platform.test.js',
    'wpt.test.js',
    'wpt_chinese.test.js',
    'wpt_japanese.test.js',
  ],
  nodeOnly: {
    'cli.test.js': 'runs the command line as a program of its own under the executable running the tests; the command line is a Node.js program (bin/strictcodec.js starts with `#!/usr/bin/env node`), and bun and deno take their own arguments and permissions before a script\'s',
    'faults.test.js': "the fault layer stands between the addon and Node.js's Node-API and counts the calls Node.js makes",
    'loading.test.js': 'process.dlopen into a given module object (Deno hands the addon an exports object of its own) and the package entry in the require cache',
    'package.test.js': 'npm pack and npm install, run by the node under test',
    'prebuilt.test.js': "the ELF checks of npm run package on the build's file: no Node-API call, nothing a runtime changes",
  },
};
