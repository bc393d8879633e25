#include "convert/grey.h"

std::uint8_t greyLevel(TColor c, const BarPositions& bars)
{
    // The integer mean of the three bytes; the top byte of the colour is ignored.
    const int b = (redOf(c) + greenOf(c) + blueOf(c)) / 3;
    // Strict tests in the order E1, E2, E3: when the thresholds cross, the
    // first bar that passes wins, so the order is part of the result.
    if (b > 255 - bars.e1) return 255;
    if (b > 255 - bars.e2) return 170;
    if (b > 255 - bars.e3) return 85;
    return 0;
}

void greyConvert(const Picture& fit, Picture& grey, const BarPositions& bars)
{
    const int width = fit.width();
    const int height = fit.height();
    grey.resize(width, height);
    for (int y = 0; y < height; ++y) {
        const TColor* src = fit.row(y);
        TColor* dst = grey.row(y);
        for (int x = 0; x < width; ++x) dst[x] = greyColor(greyLevel(src[x], bars));
    }
}
