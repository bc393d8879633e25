#pragma once
// What the include file's writer and reader share: each grey pixel is a 2-bit
// code, which the data bytes pack four to a byte and the drawing shows as a
// character.
//
//   code  level  character
//    0     255      .
//    1     170      +
//    2      85      o
//    3       0      M
//
// A pixel's code comes from its red byte alone; anything other than 255, 170
// or 85 is black.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/picture.h"

inline constexpr std::string_view kDrawingChars = ".+oM";
inline constexpr std::uint8_t kLevelOfCode[4] = {255, 170, 85, 0};

// Where the pixels of a byte sit: the first in the lowest two bits (the
// window's order) or in the highest two.
enum class BitOrder { Lsb, Msb };

// The shift of the code of pixel `index` (0..3) within its byte.
constexpr unsigned codeShift(BitOrder order, unsigned index)
{
    return order == BitOrder::Lsb ? 2 * index : 6 - 2 * index;
}

// The 2-bit code of a grey pixel.
unsigned pixelCode(TColor pixel);

// The pixels in row order, four codes to a byte; a last partial byte has
// its unused bits 0.
std::string packedBytes(const Picture& grey, BitOrder order);

// The character drawing of a grey picture, each row followed by `lineEnd`.
std::string drawingText(const Picture& grey, std::string_view lineEnd);
