#include "convert/auto_thresholds.h"

#include <array>
#include <cstdint>
#include <vector>

std::array<std::uint64_t, 256> brightnessCounts(const Picture& fit, const ToneTable& tone)
{
    std::array<std::uint64_t, 256> count{};
    for (int y = 0; y < fit.height(); ++y) {
        const TColor* row = fit.row(y);
        for (int x = 0; x < fit.width(); ++x) ++count[tone[static_cast<std::size_t>(brightnessOf(row[x]))]];
    }
    return count;
}

Thresholds autoThresholds(const Picture& fit, const ToneTable& tone)
{
    const std::array<std::uint64_t, 256> count = brightnessCounts(fit, tone);
    // Running totals from 0: pixels and brightness sums up to and including each value.
    std::array<std::uint64_t, 257> pixels{};
    std::array<std::uint64_t, 257> sums{};
    for (std::size_t v = 0; v < 256; ++v) {
        pixels[v + 1] = pixels[v] + count[v];
        sums[v + 1] = sums[v] + count[v] * v;
    }
    if (pixels[256] == 0) return Thresholds{};

    // With the mean of the whole picture fixed, the between-class variance
    // grows with the sum over the classes of (sum of brightness)^2 / pixels.
    // That term of every class lo..hi is computed once; the same class always
    // gives the same double, so ties compare equal on every machine.
    std::vector<double> term(256 * 256, 0.0);
    for (std::size_t lo = 0; lo < 256; ++lo) {
        for (std::size_t hi = lo; hi < 256; ++hi) {
            const std::uint64_t n = pixels[hi + 1] - pixels[lo];
            if (n == 0) continue;
            const double s = static_cast<double>(sums[hi + 1] - sums[lo]);
            term[lo * 256 + hi] = s * s / static_cast<double>(n);
        }
    }
    auto classTerm = [&](int lo, int hi) {
        return term[static_cast<std::size_t>(lo) * 256 + static_cast<std::size_t>(hi)];
    };

    // Classes 0..a (black), a+1..b (dark grey), b+1..c (light grey), c+1..255 (white).
    double best = -1.0;
    Thresholds chosen;
    for (int a = 0; a < 253; ++a) {
        const double blackTerm = classTerm(0, a);
        for (int b = a + 1; b < 254; ++b) {
            const double darkerTerms = blackTerm + classTerm(a + 1, b);
            for (int c = b + 1; c < 255; ++c) {
                const double score = darkerTerms + classTerm(b + 1, c) + classTerm(c + 1, 255);
                if (score > best) {
                    best = score;
                    chosen = Thresholds{c, b, a};
                }
            }
        }
    }
    return chosen;
}
