#pragma once
// Conversions of many inputs on several threads, reported in input order.

#include <functional>
#include <vector>

#include "cli/convert.h"

// Converts every request on up to `jobs` threads and hands each result to
// `report` on this thread, in the order of the requests, as soon as it and
// all before it are done: the messages never depend on the timing.
void runBatch(const std::vector<ConvertRequest>& requests, int jobs,
              const std::function<void(const ConvertResult&)>& report);
