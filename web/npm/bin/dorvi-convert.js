#!/usr/bin/env node
// dorvi-convert through node: the command line's own program compiled to
// WebAssembly (lib/), which reads and writes the machine's files directly,
// takes this process's arguments and ends with its exit status.
'use strict';
require('../lib/dorvi-convert.js');
