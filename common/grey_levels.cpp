/*
 * Turns level indexes into what is shown of them, a drawing character or a grey colour, and sizes
 * their raster.
 */
#include "common/grey_levels.h"

#include "common/errors.h"

void GreyPicture::resize(int width, int height, std::uint8_t fill)
{
    if (width < 0 || height < 0) throw Error("negative picture size");
    width_ = width;
    height_ = height;
    // Widened before multiplying, as the product of two ints could overflow.
    levels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
}

bool isLevelCount(int count)
{
    for (const int c : kLevelCounts)
        if (c == count) return true;
    return false;
}

char drawingCharacter(int count, int level)
{
    // The level is not range-checked here: it must lie in 0..count - 1.
    if (count == 2) return kTwoLevelDrawing[level];
    if (count == kMaxLevels) return kSixteenLevelDrawing[level];
    return kGreyLevels[level].drawing;
}

std::array<std::uint8_t, kMaxLevels> evenGreys(int count)
{
    std::array<std::uint8_t, kMaxLevels> greys{};
    // Needs a count of at least 2; four levels give 255, 170, 85, 0.
    for (int k = 0; k < count; ++k)
        greys[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(255 - 255 * k / (count - 1));
    return greys;
}

Picture colourPicture(const GreyPicture& grey, std::span<const std::uint8_t> greys)
{
    Picture colours(grey.width(), grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        const std::uint8_t* src = grey.row(y);
        TColor* dst = colours.row(y);
        // Unchecked lookup: greys needs an entry for every level in the picture.
        for (int x = 0; x < grey.width(); ++x) dst[x] = greyColor(greys[src[x]]);
    }
    return colours;
}
