#include "convert/grey.h"

std::uint8_t greyLevel(TColor c, const Thresholds& thresholds)
{
    // The integer mean of the three bytes; the top byte of the colour is ignored.
    const int b = (redOf(c) + greenOf(c) + blueOf(c)) / 3;
    // Strict tests in this order: when the thresholds cross, the first that
    // passes wins, so the order is part of the result.
    if (b > thresholds.white) return 255;
    if (b > thresholds.lightGrey) return 170;
    if (b > thresholds.darkGrey) return 85;
    return 0;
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
