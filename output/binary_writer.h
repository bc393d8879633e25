#pragma once
// The binary form for firmware that reads pictures from a file system.

#include <string>

#include "common/grey_levels.h"
#include "output/include_format.h"

// The binary form for firmware that reads pictures from a file system: a
// width byte, a height byte, then the packed pixels. Throws Error when a side
// is above 255.
std::string binaryBytes(const GreyPicture& grey, BitOrder order);
