#pragma once
// Every output of a run, decided and checked before anything is written: two
// outputs on one file, or an output on one of the inputs, are wrong usage.
// The command line and the page plan alike.

#include <string>
#include <vector>

#include "job/command_line.h"
#include "job/run.h"

// `path`, or "-" when it names what standard output already is (/dev/stdout,
// /dev/fd/1, the terminal, or the shell's "> file" by its name): written there
// as "-" is, in order with -p, never reopened, cut or replaced.
std::string outputPathFor(const std::string& path);

// One request per input, in input order; throws UsageError.
std::vector<ConvertRequest> planConversions(const Options& options);

// The one request of the page, which converts the one file `openFile` it has
// open and does nothing else the command line does (--help, --decode, -p,
// ...); throws UsageError, naming where the page offers it instead.
ConvertRequest planOpenFileConversion(const Options& options, const std::string& openFile);

// --decode's BMP output must not be the include file it reads; throws UsageError.
void checkDecodeOutputs(const Options& options);
