#include "convert/dither.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

struct Carry {
    int dx;
    int dy;
    int weight;
};

// The neighbours of the error-diffusion methods and their weights, counted in
// 2^Shift parts.
constexpr std::array<Carry, 4> kFloydSteinberg{{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};
constexpr int kFloydSteinbergShift = 4;
constexpr std::array<Carry, 6> kAtkinson{{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}};
constexpr int kAtkinsonShift = 3;

template <int Shift, std::size_t N>
void diffuse(const Picture& fit, Picture& grey, const Thresholds& thresholds,
             const std::array<Carry, N>& carries)
{
    const int width = fit.width();
    const int height = fit.height();
    // Carried error of the current row and the two below, with two columns
    // of margin each side so that no neighbour needs a bounds test; rows
    // below the picture carry into a spare row that is never read.
    constexpr int kMargin = 2;
    const std::size_t stride = static_cast<std::size_t>(width) + 2 * kMargin;
    std::array<std::vector<int>, 4> rows;
    for (auto& r : rows) r.assign(stride, 0);
    constexpr int kHalf = 1 << (Shift - 1);
    // The value is held to 0..255, so a table gives its level without the
    // branches that a noisy picture would mispredict.
    std::array<std::uint8_t, 256> levels;
    for (int v = 0; v < 256; ++v) levels[static_cast<std::size_t>(v)] = levelOfBrightness(v, thresholds);

    for (int y = 0; y < height; ++y) {
        const TColor* src = fit.row(y);
        TColor* dst = grey.row(y);
        int* below[3];
        for (int dy = 0; dy < 3; ++dy)
            below[dy] =
                (y + dy < height ? rows[static_cast<std::size_t>((y + dy) % 3)] : rows[3]).data() + kMargin;
        const int* here = below[0];
        // What goes right along the row stays in registers: the next pixel
        // waits on it, and a round trip through memory would slow every pixel.
        int toNext = 0;
        int toAfterNext = 0;
        for (int x = 0; x < width; ++x) {
            // An arithmetic right shift rounds toward minus infinity, so
            // adding half first rounds half up for either sign.
            const int carried = (here[x] + toNext + kHalf) >> Shift;
            const int value = std::clamp(brightnessOf(src[x]) + carried, 0, 255);
            const std::uint8_t level = levels[static_cast<std::size_t>(value)];
            dst[x] = greyColor(level);
            const int error = value - level;
            toNext = toAfterNext;
            toAfterNext = 0;
            for (const Carry& c : carries) {
                if (c.dy > 0)
                    below[c.dy][x + c.dx] += error * c.weight;
                else if (c.dx == 1)
                    toNext += error * c.weight;
                else
                    toAfterNext += error * c.weight;
            }
        }
        // This row's slot becomes the one two rows down.
        std::fill(rows[static_cast<std::size_t>(y % 3)].begin(), rows[static_cast<std::size_t>(y % 3)].end(),
                  0);
    }
}

// The n x n Bayer matrix, built by the usual doubling:
// M(2n) = [4M, 4M + 2; 4M + 3, 4M + 1].
std::vector<int> bayerMatrix(int n)
{
    std::vector<int> m{0};
    for (int size = 1; size < n; size *= 2) {
        std::vector<int> next(static_cast<std::size_t>(4 * size * size));
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int v = 4 * m[static_cast<std::size_t>(y * size + x)];
                auto put = [&](int yy, int xx, int value) {
                    next[static_cast<std::size_t>(yy * 2 * size + xx)] = value;
                };
                put(y, x, v);
                put(y, x + size, v + 2);
                put(y + size, x, v + 3);
                put(y + size, x + size, v + 1);
            }
        }
        m = std::move(next);
    }
    return m;
}

void ordered(const Picture& fit, Picture& grey, const Thresholds& thresholds, int n)
{
    const std::vector<int> matrix = bayerMatrix(n);
    std::vector<int> offsets(matrix.size());
    for (std::size_t i = 0; i < matrix.size(); ++i)
        offsets[i] = 85 * (2 * matrix[i] + 1 - n * n) / (2 * n * n);
    for (int y = 0; y < fit.height(); ++y) {
        const TColor* src = fit.row(y);
        TColor* dst = grey.row(y);
        const int* rowOffsets = offsets.data() + static_cast<std::ptrdiff_t>((y % n) * n);
        for (int x = 0; x < fit.width(); ++x)
            dst[x] = greyColor(levelOfBrightness(brightnessOf(src[x]) + rowOffsets[x % n], thresholds));
    }
}

}  // namespace

std::optional<Dither> ditherByName(std::string_view name)
{
    if (name == "none") return Dither::None;
    if (name == "floyd-steinberg") return Dither::FloydSteinberg;
    if (name == "atkinson") return Dither::Atkinson;
    if (name == "bayer4") return Dither::Bayer4;
    if (name == "bayer8") return Dither::Bayer8;
    return std::nullopt;
}

void ditherToGrey(const Picture& fit, Picture& grey, const Thresholds& thresholds, Dither method)
{
    if (method == Dither::None) {
        quantizeToGrey(fit, grey, thresholds);
        return;
    }
    grey.resize(fit.width(), fit.height());
    switch (method) {
        case Dither::FloydSteinberg:
            diffuse<kFloydSteinbergShift>(fit, grey, thresholds, kFloydSteinberg);
            break;
        case Dither::Atkinson:
            diffuse<kAtkinsonShift>(fit, grey, thresholds, kAtkinson);
            break;
        case Dither::Bayer4:
            ordered(fit, grey, thresholds, 4);
            break;
        case Dither::Bayer8:
            ordered(fit, grey, thresholds, 8);
            break;
        case Dither::None:
            break;
    }
}
