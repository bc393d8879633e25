#pragma once
// PNG test files written by libpng's own writer, in every colour type and
// bit depth PNG allows, with or without tRNS transparency, plain or Adam7.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/test_image.h"

namespace testpics {

// The IHDR colour types.
enum class PngColour { Grey, GreyAlpha, Rgb, Rgba, Palette };

struct PngPaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;  // below 255 on any entry writes a tRNS chunk
};

struct PngLayout {
    PngColour colour = PngColour::Rgba;
    // 1, 2, 4, 8 or 16, as far as the colour type allows (grey: all; palette: up to 8;
    // the others: 8 and 16).
    int bitDepth = 8;
    bool interlaced = false;  // Adam7
    // Palette images only. Empty: the image's distinct colours (high bytes of
    // the four channels) in the order they first appear, which must fit in
    // 2^bitDepth entries. Given: each pixel takes its exact entry, else the
    // nearest one (squared distance over the four channels).
    std::vector<PngPaletteEntry> palette;
    // Grey and RGB images only: a tRNS key, in the file's sample depth (grey
    // uses the first value). Pixels whose samples equal it are transparent.
    std::optional<std::array<std::uint16_t, 3>> transparentKey;
    int compressionLevel = 6;  // zlib's 0..9
};

// The image as a PNG. Each sample is the top bitDepth bits of its 16-bit
// channel, so a 16-bit file carries the TestImage's samples exactly; grey
// takes the red channel. Throws std::runtime_error with libpng's message for
// a layout libpng refuses (or a palette that cannot hold the image's colours);
// libpng prints nothing.
Bytes pngFile(const TestImage& image, const PngLayout& layout = {});

// A PNG file as libpng's own reader sees it: the header's fields and every
// sample as stored (packed samples spread one a byte, nothing converted).
struct PngSamples {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;                           // the IHDR value: 0 is grey
    std::vector<std::vector<std::uint8_t>> rows;  // of one-sample-a-pixel files
};

// Throws std::runtime_error with libpng's message for a file it refuses.
PngSamples readPngSamples(const std::uint8_t* data, std::size_t size);

// For PNG files made by hand: the CRC of a chunk, over its type and data, and
// a whole chunk as a file stores it (length, type, data, CRC).
std::uint32_t pngCrc(const std::uint8_t* typeAndData, std::size_t size);
Bytes pngChunk(const char* type, const Bytes& data);

}  // namespace testpics
