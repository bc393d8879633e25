#pragma once
// GIF files for the tests, built byte by byte with our own LZW encoder, so a
// test can write what encoders never would: frames outside the screen, no
// colour table, indices past the table, a code size of its own choosing.
//
// Layout written: "GIF89a", the logical screen (width, height, flags with
// the global table's size, background 0, aspect 0), the global table, then
// per frame an optional graphic control extension (21 F9 04, flags bit 0 =
// transparent index present, delay 0, the index, 00), the image descriptor
// (2C, left, top, width, height, flags: bit 7 local table, bit 6 interlace),
// the local table, the LZW minimum code size and the data in sub-blocks of up
// to 255 bytes ending with an empty one; the trailer 3B. Tables are padded
// with black to a power of two (2 to 256 entries). The encoder starts with a
// clear code, grows codes to 12 bits, sends a clear code when the table is
// full, and ends with the end code.

#include <cstdint>
#include <vector>

#include "support/test_image.h"

namespace testpics {

struct GifColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // width x height palette indices, rows top to bottom (interlacing is the writer's job).
    std::vector<std::uint8_t> indices;
    std::vector<GifColor> localPalette;  // written when not empty
    int transparentIndex = -1;           // a graphic control extension when >= 0
    bool interlaced = false;
};

struct GifLayout {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<GifColor> globalPalette;  // written when not empty
    std::vector<GifFrame> frames;
    // The LZW minimum code size; 0: from the palette's size (at least 2).
    // Indices must stay below 2^size.
    int minCodeSize = 0;
};

Bytes gifFile(const GifLayout& layout);

// A picture as one frame filling the screen: colours quantized to 3-3-2 bits
// (index = r >> 5 << 5 | g >> 5 << 2 | b >> 6; entry = level * 255 / 7, or / 3
// for blue) in the global table. When some pixel has alpha below 0x8000, those
// pixels take index 0 as the transparent index, and opaque pixels that
// quantize to index 0 take index 1 (0, 0, 85) instead.
GifLayout gifLayout(const TestImage& image);

}  // namespace testpics
