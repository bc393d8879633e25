#pragma once
// A grey PNG file of the picture, through libpng: bit depth 2 (or the layout's
// 4 or 8), colour type grey, no interlace, no chunks besides IHDR, IDAT and
// IEND, so the same picture always gives the same bytes. Each pixel's grey
// value is the layout's code of its level, taken as a sample of that depth:
// with codes 3 2 1 0 at depth 2 the file shows the picture's levels.
// PNG packs its samples first pixel in the highest bits, rows byte-aligned,
// so only the layout's codes and bits a pixel count.

#include <string>

#include "common/grey_levels.h"
#include "output/pixel_layout.h"

// The PNG file bytes. Throws Error for a picture with a side of 0, which PNG
// cannot hold.
std::string pngBytes(const GreyPicture& grey, const PixelLayout& layout);
