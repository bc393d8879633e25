#pragma once
// An X11 bitmap (XBM) of a picture of two levels, as X11, GIMP, ImageMagick
// and u8g2's drawXBM read it: C text with the NAME_width and NAME_height
// defines and the bytes NAME_bits, eight pixels a byte, the first pixel in
// the lowest bit, each row on a new byte, 1 for black (the foreground).

#include <string>
#include <string_view>

#include "common/grey_levels.h"
#include "output/pixel_layout.h"

// The layout the bits are in: the one XBM has.
inline constexpr PixelLayout kXbmLayout{
    .codes = {0, 1}, .bpp = 1, .bitOrder = BitOrder::Lsb, .rowAlign = 8, .sizeBytes = 0, .levels = 2};

// The file's text; `arrayName` passes through safeArrayName. Throws Error for
// a picture of other than two levels (`layout.levels`).
std::string xbmText(const GreyPicture& grey, std::string_view arrayName, const PixelLayout& layout);

// The picture of an XBM file's text (any X11 bitmap: the _width and _height
// defines, then the bytes between "{" and "}"), for --decode; throws Error
// naming what is missing or does not fit.
GreyPicture readXbmText(std::string_view text);
