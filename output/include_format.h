#pragma once
// What the include file's writer and reader share: each grey pixel is the
// 2-bit code of its level, which the data bytes pack four to a byte, and the
// drawing shows as its level's character (both from kGreyLevels).

#include <cstdint>
#include <string>
#include <string_view>

#include "common/grey_levels.h"
#include "output/pixel_layout.h"

// The shift of the code of pixel `index` (0..3) within its byte.
constexpr unsigned codeShift(BitOrder order, unsigned index)
{
    return order == BitOrder::Lsb ? 2 * index : 6 - 2 * index;
}

// The 2-bit code of a level.
constexpr unsigned levelCode(std::uint8_t level)
{
    return kGreyLevels[level].code;
}

// The level of a 2-bit code (0..3).
std::uint8_t levelOfCode(unsigned code);

// The level drawn as `c`, or kLevelCount when `c` is no drawing character.
std::uint8_t levelOfDrawing(char c);

// The pixels in row order, four codes to a byte; a last partial byte has
// its unused bits 0: the window's layout in the given bit order.
std::string packedBytes(const GreyPicture& grey, BitOrder order);

// The character drawing of a grey picture, each row followed by `lineEnd`.
std::string drawingText(const GreyPicture& grey, std::string_view lineEnd);
