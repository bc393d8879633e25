#include "convert/grey.h"

#include <algorithm>

#include <array>
#include <cstddef>

std::uint8_t levelOfBrightness(int b, const Thresholds& thresholds)
{
    // Strict tests in this order: when the thresholds cross, the first that
    // passes wins, so the order is part of the result.
    if (b > thresholds.white) return kWhiteLevel;
    if (b > thresholds.lightGrey) return kLightGreyLevel;
    if (b > thresholds.darkGrey) return kDarkGreyLevel;
    return kBlackLevel;
}

std::uint8_t greyLevel(TColor c, const Thresholds& thresholds)
{
    return levelOfBrightness(brightnessOf(c), thresholds);
}

void quantizeToGrey(const Picture& fit, GreyPicture& grey, const Thresholds& thresholds,
                    const ToneTable& tone)
{
    const int width = fit.width();
    const int height = fit.height();
    grey.resize(width, height);
    // The level of every brightness, looked up: one load in place of three
    // tests in turn for every pixel.
    std::array<std::uint8_t, 256> levels{};
    for (int b = 0; b < 256; ++b)
        levels[static_cast<std::size_t>(b)] =
            levelOfBrightness(tone[static_cast<std::size_t>(b)], thresholds);
    for (int y = 0; y < height; ++y) {
        const TColor* src = fit.row(y);
        std::uint8_t* dst = grey.row(y);
        for (int x = 0; x < width; ++x) dst[x] = levels[static_cast<std::size_t>(brightnessOf(src[x]))];
    }
}

GreyPicture placedOnCanvas(const GreyPicture& picture, FitSize canvas, Offset at, std::uint8_t background)
{
    GreyPicture out(canvas.width, canvas.height, background);
    // The rows and columns of the picture that land on the canvas.
    const int x0 = std::max(0, -at.x);
    const int x1 = std::min(picture.width(), canvas.width - at.x);
    const int y0 = std::max(0, -at.y);
    const int y1 = std::min(picture.height(), canvas.height - at.y);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* from = picture.row(y);
        std::copy(from + x0, from + std::max(x0, x1), out.row(y + at.y) + x0 + at.x);
    }
    return out;
}

void invertLevels(GreyPicture& grey)
{
    for (int y = 0; y < grey.height(); ++y) {
        std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) row[x] = static_cast<std::uint8_t>(kBlackLevel - row[x]);
    }
}
