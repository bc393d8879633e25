/*
 * Turns the brightness of pixels into level indices, 0 being the brightest, and works on pictures
 * of such indices afterwards. The thresholds travel in a Levels value, built from four named
 * thresholds or spaced evenly for a count. quantizeToLevels runs the threshold test once for each
 * of the 256 brightnesses after the tone, then maps pixels through that table. Placing on a canvas
 * and inverting work on finished indices, so they need no thresholds.
 */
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

Levels fourLevels(const Thresholds& thresholds, const GreyValues& greys)
{
    // The count keeps its default of kLevelCount, and entries past the four levels stay zero, so
    // sets made from equal inputs compare equal.
    Levels levels;
    levels.thresholds[0] = thresholds.white;
    levels.thresholds[1] = thresholds.lightGrey;
    levels.thresholds[2] = thresholds.darkGrey;
    std::copy(greys.begin(), greys.end(), levels.greys.begin());
    return levels;
}

Levels evenLevels(int count)
{
    Levels levels;
    levels.count = count;
    levels.greys = evenGreys(count);
    // Each level gets a band of 256 / count brightnesses. The -1 fits the strict test: for four
    // levels, k = 0 gives 256 * 3 / 4 - 1 = 191, so white starts at 192.
    for (int k = 0; k + 1 < count; ++k)
        levels.thresholds[static_cast<std::size_t>(k)] = 256 * (count - 1 - k) / count - 1;
    return levels;
}

std::uint8_t levelOfBrightness(int b, const Levels& levels)
{
    // Stops at the first threshold the brightness exceeds, so crossed thresholds resolve as in the
    // four-level test; passing none ends on count - 1.
    int level = 0;
    while (level + 1 < levels.count && b <= levels.thresholds[static_cast<std::size_t>(level)]) ++level;
    return static_cast<std::uint8_t>(level);
}

std::uint8_t greyLevel(TColor c, const Thresholds& thresholds)
{
    return levelOfBrightness(brightnessOf(c), thresholds);
}

void quantizeToGrey(const Picture& fit, GreyPicture& grey, const Thresholds& thresholds,
                    const ToneTable& tone)
{
    // The default greys will do here, since quantizing reads only the count and the thresholds.
    quantizeToLevels(fit, grey, fourLevels(thresholds), tone);
}

void quantizeToLevels(const Picture& fit, GreyPicture& grey, const Levels& levels, const ToneTable& tone)
{
    const int width = fit.width();
    const int height = fit.height();
    grey.resize(width, height);
    // The level of every brightness, looked up: one load in place of the
    // tests in turn for every pixel.
    std::array<std::uint8_t, 256> byBrightness{};
    for (int b = 0; b < 256; ++b)
        byBrightness[static_cast<std::size_t>(b)] =
            levelOfBrightness(tone[static_cast<std::size_t>(b)], levels);
    for (int y = 0; y < height; ++y) {
        const TColor* src = fit.row(y);
        std::uint8_t* dst = grey.row(y);
        for (int x = 0; x < width; ++x) dst[x] = byBrightness[static_cast<std::size_t>(brightnessOf(src[x]))];
    }
}

GreyPicture placedOnCanvas(const GreyPicture& picture, FitSize canvas, Offset at, std::uint8_t background)
{
    GreyPicture out(canvas.width, canvas.height, background);
    // The rows and columns of the picture that land on the canvas.
    const int x0 = std::max(0, -at.x);
    // A picture 8 wide at x = -3 on a canvas 10 wide keeps its columns 3 to 7, which land on 0 to
    // 4.
    const int x1 = std::min(picture.width(), canvas.width - at.x);
    const int y0 = std::max(0, -at.y);
    const int y1 = std::min(picture.height(), canvas.height - at.y);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* from = picture.row(y);
        // With the picture wholly beside the canvas x1 falls below x0; the max then makes the
        // range empty instead of reversed.
        std::copy(from + x0, from + std::max(x0, x1), out.row(y + at.y) + x0 + at.x);
    }
    return out;
}

void invertLevels(GreyPicture& grey, int count)
{
    // Levels must lie in 0..count - 1, or the subtraction wraps in the byte. Inverting twice
    // restores the picture.
    const int black = count - 1;
    for (int y = 0; y < grey.height(); ++y) {
        std::uint8_t* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) row[x] = static_cast<std::uint8_t>(black - row[x]);
    }
}
