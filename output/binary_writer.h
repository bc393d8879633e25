#pragma once
// The binary form for firmware that reads pictures from a file system.

#include <string>

#include "common/grey_levels.h"
#include "output/include_format.h"
#include "output/pixel_layout.h"

// A width byte, a height byte (with two size bytes each side as its low byte,
// then its high byte), then the data bytes of the layout: every plane in
// turn. Throws Error when a side does not fit the size bytes.
std::string binaryBytes(const GreyPicture& grey, const PixelLayout& layout);
