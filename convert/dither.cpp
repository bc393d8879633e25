#include "convert/dither.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

// The level and the error of every value a pixel can reach: its brightness
// (0..255) plus what was carried to it, which lies within one full error
// (-255..255) either way. The value is held to 0..255 before its level and
// error are taken, so that crossed thresholds cannot let errors grow without
// bound. A table keeps the comparisons and the clamp off the chain from one
// pixel to the next, which bounds the speed of error diffusion.
class Outcomes {
public:
    static constexpr int kLowest = -255;
    static constexpr int kHighest = 255 + 255;

    explicit Outcomes(const Thresholds& thresholds)
    {
        for (int v = kLowest; v <= kHighest; ++v) {
            const int held = std::clamp(v, 0, 255);
            const std::uint8_t level = levelOfBrightness(held, thresholds);
            levels_[static_cast<std::size_t>(v - kLowest)] = level;
            errors_[static_cast<std::size_t>(v - kLowest)] = held - kGreyLevels[level].value;
        }
    }
    std::uint8_t level(int value) const { return levels_[static_cast<std::size_t>(value - kLowest)]; }
    int error(int value) const { return errors_[static_cast<std::size_t>(value - kLowest)]; }

private:
    std::array<std::uint8_t, kHighest - kLowest + 1> levels_{};
    std::array<int, kHighest - kLowest + 1> errors_{};
};

// Carried errors are held in sixteenths (eighths) until the pixel is reached;
// an arithmetic right shift rounds toward minus infinity, so adding half
// first rounds half up for either sign.
template <int Shift>
int carriedValue(TColor colour, int carried)
{
    return brightnessOf(colour) + ((carried + (1 << (Shift - 1))) >> Shift);
}

// Floyd-Steinberg: 7/16 right, 3/16 down-left, 5/16 down, 1/16 down-right.
// The next row's column c receives 1 e(c-1) + 5 e(c) + 3 e(c+1), so it is
// written once, when e(c+1) is known, from the last two errors kept in
// registers.
void floydSteinberg(const Picture& fit, GreyPicture& grey, const Outcomes& outcomes)
{
    const int width = fit.width();
    // One column of margin on the left takes what falls off that side.
    std::vector<int> thisRow(static_cast<std::size_t>(width) + 1, 0);
    std::vector<int> nextRow(thisRow.size(), 0);
    for (int y = 0; y < fit.height(); ++y) {
        const TColor* src = fit.row(y);
        std::uint8_t* dst = grey.row(y);
        const int* carried = thisRow.data() + 1;
        int* below = nextRow.data() + 1;
        int toRight = 0;
        int errorOneLeft = 0;  // e(x-1)
        int errorTwoLeft = 0;  // e(x-2)
        for (int x = 0; x < width; ++x) {
            const int value = carriedValue<4>(src[x], carried[x] + toRight);
            const int error = outcomes.error(value);
            dst[x] = outcomes.level(value);
            toRight = 7 * error;
            below[x - 1] = errorTwoLeft + 5 * errorOneLeft + 3 * error;
            errorTwoLeft = errorOneLeft;
            errorOneLeft = error;
        }
        if (width > 0) below[width - 1] = errorTwoLeft + 5 * errorOneLeft;
        thisRow.swap(nextRow);
    }
}

// Atkinson: 1/8 to each of right, two right, down-left, down, down-right and
// two down; only 6/8 of the error is passed on, as Atkinson's method does.
void atkinson(const Picture& fit, GreyPicture& grey, const Outcomes& outcomes)
{
    const int width = fit.width();
    std::array<std::vector<int>, 3> rows;
    for (auto& r : rows) r.assign(static_cast<std::size_t>(width) + 1, 0);
    for (int y = 0; y < fit.height(); ++y) {
        const TColor* src = fit.row(y);
        std::uint8_t* dst = grey.row(y);
        const int* carried = rows[0].data() + 1;
        int* below = rows[1].data() + 1;
        int* twoBelow = rows[2].data() + 1;
        int toRight = 0;
        int toTwoRight = 0;
        int errorOneLeft = 0;  // e(x-1)
        int errorTwoLeft = 0;  // e(x-2)
        for (int x = 0; x < width; ++x) {
            const int value = carriedValue<3>(src[x], carried[x] + toRight);
            const int error = outcomes.error(value);
            dst[x] = outcomes.level(value);
            toRight = toTwoRight + error;
            toTwoRight = error;
            below[x - 1] += errorTwoLeft + errorOneLeft + error;
            twoBelow[x] = error;
            errorTwoLeft = errorOneLeft;
            errorOneLeft = error;
        }
        if (width > 0) below[width - 1] += errorTwoLeft + errorOneLeft;
        // The row two below was written whole; the one just used becomes it.
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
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

void ordered(const Picture& fit, GreyPicture& grey, const Thresholds& thresholds, int n)
{
    const std::vector<int> matrix = bayerMatrix(n);
    std::vector<int> offsets(matrix.size());
    for (std::size_t i = 0; i < matrix.size(); ++i)
        offsets[i] = 85 * (2 * matrix[i] + 1 - n * n) / (2 * n * n);
    for (int y = 0; y < fit.height(); ++y) {
        const TColor* src = fit.row(y);
        std::uint8_t* dst = grey.row(y);
        const int* rowOffsets = offsets.data() + static_cast<std::ptrdiff_t>((y % n) * n);
        for (int x = 0; x < fit.width(); ++x)
            dst[x] = levelOfBrightness(brightnessOf(src[x]) + rowOffsets[x % n], thresholds);
    }
}

}  // namespace

std::optional<Dither> ditherByName(std::string_view name)
{
    for (const DitherName& entry : kDitherNames) {
        if (entry.name == name) return entry.method;
    }
    return std::nullopt;
}

void ditherToGrey(const Picture& fit, GreyPicture& grey, const Thresholds& thresholds, Dither method)
{
    if (method == Dither::None) {
        quantizeToGrey(fit, grey, thresholds);
        return;
    }
    grey.resize(fit.width(), fit.height());
    switch (method) {
        case Dither::FloydSteinberg:
            floydSteinberg(fit, grey, Outcomes(thresholds));
            break;
        case Dither::Atkinson:
            atkinson(fit, grey, Outcomes(thresholds));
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
