#include "convert/grey.h"

std::uint8_t levelOfBrightness(int b, const Thresholds& thresholds)
{
    // Strict tests in this order: when the thresholds cross, the first that
    // passes wins, so the order is part of the result.
    if (b > thresholds.white) return 255;
    if (b > thresholds.lightGrey) return 170;
    if (b > thresholds.darkGrey) return 85;
    return 0;
}

std::uint8_t greyLevel(TColor c, const Thresholds& thresholds)
{
    return levelOfBrightness(brightnessOf(c), thresholds);
}

void quantizeToGrey(const Picture& fit, Picture& grey, const Thresholds& thresholds)
{
    const int width = fit.width();
    const int height = fit.height();
    grey.resize(width, height);
    for (int y = 0; y < height; ++y) {
        const TColor* src = fit.row(y);
        TColor* dst = grey.row(y);
        for (int x = 0; x < width; ++x) dst[x] = greyColor(greyLevel(src[x], thresholds));
    }
}

void invertLevels(Picture& grey)
{
    for (int y = 0; y < grey.height(); ++y) {
        TColor* row = grey.row(y);
        for (int x = 0; x < grey.width(); ++x) {
            // Anything but the three lighter levels counts as black, as in the include file.
            const std::uint8_t level = redOf(row[x]);
            const bool lighter = level == 255 || level == 170 || level == 85;
            row[x] = greyColor(lighter ? static_cast<std::uint8_t>(255 - level) : std::uint8_t{255});
        }
    }
}
