#!/usr/bin/env node
'use strict';
// The strict converter on the command line: see `strictcodec --help` and
// README.md. The code is in lib/cli/.
const { main } = require('../lib/cli/main.js');

main(process.argv.slice(2)).then((status) => {
  process.exitCode = status;
});
