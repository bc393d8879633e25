#pragma once
// Every output of a run, decided and checked before anything is written: two
// outputs on one file, or an output on one of the inputs, are wrong usage.

#include <string>
#include <vector>

#include "cli/convert.h"
#include "convert/command_line.h"

// `path`, or "-" when it names what standard output already is (/dev/stdout,
// /dev/fd/1, the terminal, or the shell's "> file" by its name): written there
// as "-" is, in order with -p, never reopened, cut or replaced.
std::string outputPathFor(const std::string& path);

// One request per input, in input order; throws UsageError.
std::vector<ConvertRequest> planConversions(const Options& options);

// --decode's BMP output must not be the include file it reads; throws UsageError.
void checkDecodeOutputs(const Options& options);
