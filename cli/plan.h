#pragma once
// Every output of a run, decided and checked before anything is written: two
// outputs on one file, or an output on one of the inputs, are wrong usage.

#include <string>
#include <vector>

#include "cli/convert.h"
#include "cli/options.h"

// One request per input, in input order; throws UsageError.
std::vector<ConvertRequest> planConversions(const Options& options);

// --decode's BMP output must not be the include file it reads; throws UsageError.
void checkDecodeOutputs(const Options& options);
