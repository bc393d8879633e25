#pragma once
// Colours as the window and every output see them: red in the low byte,
// green in the second, blue in the third, top byte 0.

#include <cstdint>

using TColor = std::uint32_t;

// What a pixel read outside a picture gives: all 32 bits set.
inline constexpr TColor kInvalidColor = 0xFFFFFFFFu;
inline constexpr TColor kWhite = 0x00FFFFFFu;

constexpr std::uint8_t redOf(TColor c)
{
    return static_cast<std::uint8_t>(c & 0xFFu);
}
constexpr std::uint8_t greenOf(TColor c)
{
    return static_cast<std::uint8_t>((c >> 8) & 0xFFu);
}
constexpr std::uint8_t blueOf(TColor c)
{
    return static_cast<std::uint8_t>((c >> 16) & 0xFFu);
}

constexpr TColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// A grey of level g holds g in all three colour bytes.
constexpr TColor greyColor(std::uint8_t level)
{
    return static_cast<TColor>(level) * 65793u;
}
