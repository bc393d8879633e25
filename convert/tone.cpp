#include "convert/tone.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// floor(a / b) for b > 0, for either sign of a.
long floorDiv(long a, long b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int levelled(int b, const LevelRange& range)
{
    if (b <= range.black) return 0;
    if (b >= range.white) return 255;
    const int span = range.white - range.black;
    // Without a gamma in whole numbers, so that a plain range is exact.
    if (range.gamma == 1.0) return (510 * (b - range.black) + span) / (2 * span);
    const double x = static_cast<double>(b - range.black) / span;
    return std::clamp(static_cast<int>(std::floor(255.0 * std::pow(x, 1.0 / range.gamma) + 0.5)), 0, 255);
}

// 127.5 + (b - 127.5) * slope, the slope 100 / (100 - c) above 0 and
// (100 + c) / 100 below, so that 50 doubles the distance from the middle and
// -50 halves it; in whole numbers, rounded half up.
int contrasted(int b, int contrast)
{
    if (contrast == 100) return b > 127 ? 255 : 0;
    const long num = contrast > 0 ? 100 : 100 + contrast;
    const long den = contrast > 0 ? 100 - contrast : 100;
    const long twice = 255 * den + (2L * b - 255) * num;  // 2 den times the result
    return static_cast<int>(std::clamp(floorDiv(twice + den, 2 * den), 0L, 255L));
}

}  // namespace

ToneTable toneTable(const Tone& tone)
{
    // A gamma costs 256 calls of pow, more than converting a small frame;
    // a conversion repeated with new thresholds (the page's bars) keeps its tone.
    struct Made {
        std::optional<LevelRange> level;
        int contrast;
        ToneTable table;
    };
    thread_local std::optional<Made> last;
    if (last && last->level == tone.level && last->contrast == tone.contrast) return last->table;
    ToneTable table{};
    for (int b = 0; b < 256; ++b) {
        int v = tone.level ? levelled(b, *tone.level) : b;
        if (tone.contrast != 0) v = contrasted(v, tone.contrast);
        table[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v);
    }
    last = Made{tone.level, tone.contrast, table};
    return table;
}

std::array<int, kMaxLevels - 1> midpointThresholds(std::span<const std::uint8_t> greys)
{
    std::array<int, kMaxLevels - 1> thresholds{};
    for (std::size_t k = 0; k + 1 < greys.size() && k < thresholds.size(); ++k)
        thresholds[k] = (greys[k] + greys[k + 1]) / 2;
    return thresholds;
}

Thresholds midpointThresholds(const GreyValues& g)
{
    const std::array<int, kMaxLevels - 1> t = midpointThresholds(std::span<const std::uint8_t>(g));
    return Thresholds{t[0], t[1], t[2]};
}

double linearLight(int srgb)
{
    const double v = srgb / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
