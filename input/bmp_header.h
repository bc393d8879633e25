#pragma once
// The headers of a BMP file, read in one pure step (bmp_decoder.cpp describes
// the layout): everything the decoder needs before the first pixel, or the
// reason the file is refused.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "input/dib.h"

// How a stored row becomes colours.
enum class RowLayout { Palette, Bgr, Bgrx, Masked, Rle };

struct ParsedBmpHeader {
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows, whichever their order
    bool bottomUp = true;
    int bits = 0;
    RowLayout layout = RowLayout::Bgr;
    dib::Masks masks;  // RowLayout::Masked only
    std::uint64_t paletteAt = 0;
    std::size_t paletteBytes = 0;  // 0: no palette
    int paletteEntryBytes = 4;     // 3 behind the OS/2 core header
    std::uint64_t pixelOffset = 0;
};

// The most parseBmpHeader looks at: the file header, the largest info header
// and the masks that may follow it.
inline constexpr std::size_t kBmpHeadBytes = 14 + 124 + 12;

// Reads `head`, the first bytes of a file of `fileSize` bytes (those past
// kBmpHeadBytes are not looked at). The size limit is checked here too, in
// its place among the other refusals.
std::variant<ParsedBmpHeader, std::string> parseBmpHeader(std::span<const std::uint8_t> head,
                                                          std::uint64_t fileSize);
