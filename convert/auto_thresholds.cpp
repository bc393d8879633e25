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

namespace {

// With the mean of the whole picture fixed, the between-class variance grows
// with the sum over the classes of (sum of brightness)^2 / pixels. That term
// of every class lo..hi of the histogram is computed once; the same class
// always gives the same double, so ties compare equal on every machine.
class ClassTerms {
public:
    explicit ClassTerms(const std::array<std::uint64_t, 256>& count) : term_(256 * 256, 0.0)
    {
        // Running totals from 0: pixels and brightness sums up to and including each value.
        std::array<std::uint64_t, 257> pixels{};
        std::array<std::uint64_t, 257> sums{};
        for (std::size_t v = 0; v < 256; ++v) {
            pixels[v + 1] = pixels[v] + count[v];
            sums[v + 1] = sums[v] + count[v] * v;
        }
        empty_ = pixels[256] == 0;
        for (std::size_t lo = 0; lo < 256; ++lo) {
            for (std::size_t hi = lo; hi < 256; ++hi) {
                const std::uint64_t n = pixels[hi + 1] - pixels[lo];
                if (n == 0) continue;
                const double s = static_cast<double>(sums[hi + 1] - sums[lo]);
                term_[lo * 256 + hi] = s * s / static_cast<double>(n);
            }
        }
    }
    bool empty() const { return empty_; }
    double operator()(int lo, int hi) const
    {
        return term_[static_cast<std::size_t>(lo) * 256 + static_cast<std::size_t>(hi)];
    }

private:
    std::vector<double> term_;
    bool empty_ = true;
};

}  // namespace

Thresholds autoThresholds(const Picture& fit, const ToneTable& tone)
{
    const ClassTerms classTerm(brightnessCounts(fit, tone));
    if (classTerm.empty()) return Thresholds{};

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

std::array<int, kMaxLevels - 1> autoLevelThresholds(const Picture& fit, int count, const ToneTable& tone)
{
    if (count == kLevelCount) return fourLevels(autoThresholds(fit, tone)).thresholds;
    const ClassTerms classTerm(brightnessCounts(fit, tone));
    if (classTerm.empty()) return evenLevels(count).thresholds;
    // best[j][v]: the largest sum of terms over j classes that split 0..v;
    // from[j][v] the last value of the first j - 1 of them, the smallest on a tie.
    const auto classes = static_cast<std::size_t>(count);
    std::vector<double> best((classes + 1) * 256, 0.0);
    std::vector<int> from(best.size(), 0);
    const auto cell = [](std::size_t j, int v) { return j * 256 + static_cast<std::size_t>(v); };
    for (int v = 0; v < 256; ++v) best[cell(1, v)] = classTerm(0, v);
    for (std::size_t j = 2; j <= classes; ++j) {
        for (int v = static_cast<int>(j) - 1; v < 256; ++v) {
            double top = -1.0;
            int at = 0;
            for (int u = static_cast<int>(j) - 2; u < v; ++u) {
                const double score = best[cell(j - 1, u)] + classTerm(u + 1, v);
                if (score > top) {
                    top = score;
                    at = u;
                }
            }
            best[cell(j, v)] = top;
            from[cell(j, v)] = at;
        }
    }
    // The darkest class ends at the last threshold: thresholds run brightest first.
    std::array<int, kMaxLevels - 1> thresholds{};
    int v = 255;
    for (std::size_t j = classes; j >= 2; --j) {
        v = from[cell(j, v)];
        thresholds[classes - j] = v;
    }
    return thresholds;
}
