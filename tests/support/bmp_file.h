#pragma once
// BMP files for tests, built in memory from a TestImage: every info header
// kind, every depth, BI_RGB, BI_BITFIELDS with any masks, RLE8 and RLE4.
//
// What each layout stores (the colours a decoder should give back):
//   - 24 bits, 32 bits BI_RGB: each channel's high byte; at 32 bits the fourth
//     byte holds the alpha's high byte;
//   - masks (BI_BITFIELDS, and 16 bits BI_RGB as 5-5-5): a channel of n bits
//     holds the sample's top n bits (n <= 16), or round(v x max / 65535);
//     the alpha mask, if any, holds alpha the same way;
//   - 1, 4, 8 bits and RLE: palette indices; a pixel takes the palette entry
//     equal to its colour (high bytes), else the nearest one; alpha is dropped.
// Rows are stored bottom row first unless topDown; the RLE stream too.

#include <cstdint>
#include <optional>
#include <vector>

#include "support/test_image.h"

namespace testpics {

enum class BmpHeader {
    Core,      // 12 bytes, OS/2 1.x: 16-bit sizes, 3-byte palette entries, no compression field
    Os2Short,  // 16 bytes, OS/2 2.x cut after the bit count: no compression field
    Os2,       // 64 bytes, OS/2 2.x: as Info, then 24 bytes of OS/2 fields
    Info,      // 40 bytes, BITMAPINFOHEADER; BI_BITFIELDS masks follow it
    V2,        // 52 bytes: red, green, blue masks inside
    V3,        // 56 bytes: and the alpha mask
    V4,        // 108 bytes
    V5,        // 124 bytes
};

enum class BmpCompression { Rgb, Bitfields, Rle8, Rle4 };

struct BmpMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;
};

struct BmpLayout {
    BmpHeader header = BmpHeader::Info;
    int bitCount = 24;  // 1, 4, 8, 16, 24, 32
    BmpCompression compression = BmpCompression::Rgb;
    // Written into the header's mask fields (V2 and later) whatever the
    // compression, and after an Info or Os2 header with Bitfields. Only
    // Bitfields encodes the pixels with them (a 32-bit BI_RGB file with
    // alpha 0xFF000000 here carries its alpha in the fourth byte anyway).
    BmpMasks masks{};
    // Negative height, top row stored first (not with Core).
    bool topDown = false;
    // For 1, 4, 8 bits, as 0xRRGGBB. Empty: the image's distinct colours in
    // the order they first appear, at most 2^bits of them.
    std::vector<std::uint32_t> palette{};
    // biClrUsed as written (Info and later); by default the palette's size.
    // The file holds as many entries as the header names (2^bits for 0, Core
    // and Os2Short), at least the palette's: entries added are black.
    std::optional<std::uint32_t> coloursUsed{};
    // RLE: pixels of index 0 are not written but passed over with deltas and
    // ends of line, and the end-of-bitmap marker comes as soon as only index 0
    // is left. Without it every pixel is written and every row but the last
    // ends with an end of line.
    bool rleSkipsIndexZero = false;
    // RLE as ImageMagick writes it: each row encoded to its padded width (a
    // multiple of 4 pixels for RLE8, 8 for RLE4) in runs only, so the last
    // run reaches past the width (the padding repeats the row's last index);
    // every row, the last too, ends with an end of line. Not with rleSkipsIndexZero.
    bool rlePaddedRows = false;
    // Zero bytes between the palette and the pixel data; the pixel data
    // offset points past them.
    std::uint32_t gap = 0;
};

// The whole file. Throws std::invalid_argument for what the layout cannot
// express (RLE8 but not 8 bits, a Core header with compression or top-down rows, ...).
Bytes bmpFile(const TestImage& image, const BmpLayout& layout);

// The pixel data offset the file's header gives (bytes 10 to 13).
std::uint32_t bmpPixelOffset(const Bytes& file);

}  // namespace testpics
