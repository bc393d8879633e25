#pragma once
// Grey pictures for tests, written as colours: a pixel whose red byte is 255,
// 170 or 85 takes that level, anything else counts as black, as a picture
// turned into levels always has.

#include <cstdint>
#include <vector>

#include "common/grey_levels.h"

inline std::uint8_t levelOfColour(TColor c)
{
    switch (redOf(c)) {
        case 255:
            return kWhiteLevel;
        case 170:
            return kLightGreyLevel;
        case 85:
            return kDarkGreyLevel;
        default:
            return kBlackLevel;
    }
}

inline GreyPicture greyPictureOf(const Picture& colours)
{
    GreyPicture grey(colours.width(), colours.height());
    for (int y = 0; y < colours.height(); ++y) {
        for (int x = 0; x < colours.width(); ++x) grey.setLevel(x, y, levelOfColour(colours.pixel(x, y)));
    }
    return grey;
}

// A picture whose pixels have the given brightness (grey colours), rows of `width`.
inline Picture brightness(int width, const std::vector<int>& values)
{
    const int height = static_cast<int>(values.size()) / width;
    Picture p(width, height);
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        p.setPixel(i % width, i / width,
                   greyColor(static_cast<std::uint8_t>(values[static_cast<std::size_t>(i)])));
    return p;
}
