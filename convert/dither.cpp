#include "convert/dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace {

// The values error diffusion works in: the brightness itself (0..255), or
// with --linear its linear light in steps of 1/4095, fine enough that every
// brightness keeps a value of its own. A value's brightness for the
// thresholds maps each step between two greys onto the same step in
// brightness, so that a threshold keeps its place in the step: the midpoints
// of the greys stay the midpoints in linear light. In brightness itself that
// map is the value.
constexpr int kLinearTop = 4095;

class Domain {
public:
    Domain(bool linear, const Levels& levels) : top_(linear ? kLinearTop : 255)
    {
        for (int b = 0; b < 256; ++b)
            of_[static_cast<std::size_t>(b)] =
                linear ? static_cast<int>(std::lround(linearLight(b) * kLinearTop)) : b;
        // The points the map runs through, darkest first: black, the greys, white.
        const auto count = static_cast<std::size_t>(levels.count);
        std::vector<std::pair<int, int>> points(count + 2);
        points[0] = {0, 0};
        for (std::size_t k = 0; k < count; ++k) points[count - k] = {of(levels.greys[k]), levels.greys[k]};
        points.back() = {top_, 255};
        brightness_.resize(static_cast<std::size_t>(top_) + 1);
        std::size_t p = 0;
        for (int v = 0; v <= top_; ++v) {
            while (p + 2 < points.size() && v > points[p + 1].first) ++p;
            const auto [v0, b0] = points[p];
            const auto [v1, b1] = points[p + 1];
            // Rounded half up; a step of no width (a grey at an end) maps to its end.
            brightness_[static_cast<std::size_t>(v)] =
                v1 == v0 ? b1 : b0 + (2 * (v - v0) * (b1 - b0) + (v1 - v0)) / (2 * (v1 - v0));
        }
    }
    int top() const { return top_; }
    int of(int brightness) const { return of_[static_cast<std::size_t>(brightness)]; }
    // The brightness of a value; beyond either end it stays beyond, so that
    // thresholds at 0 or 255 still tell it from the ends.
    int brightness(int value) const
    {
        if (value < 0) return -1;
        if (value > top_) return 256;
        return brightness_[static_cast<std::size_t>(value)];
    }

private:
    int top_;
    std::array<int, 256> of_{};
    std::vector<int> brightness_;
};

// What every pixel needs of the tone, by its brightness: the value it starts
// from, and the level it keeps undithered when --snap holds it (kNoSnap when
// it does not).
constexpr std::uint8_t kNoSnap = 0xFF;

struct PixelStart {
    std::array<int, 256> value{};
    std::array<std::uint8_t, 256> snapped{};
    bool snaps = false;

    PixelStart(const Tone& tone, const Levels& levels, const ToneTable& table, const Domain& domain)
    {
        for (std::size_t b = 0; b < 256; ++b) {
            const int toned = table[b];
            value[b] = domain.of(toned);
            snapped[b] = kNoSnap;
            int nearest = tone.snap + 1;
            for (int level = 0; level < levels.count && tone.snap > 0; ++level) {
                const int distance = std::abs(toned - levels.greys[static_cast<std::size_t>(level)]);
                // Of two as near, the darker, as the midpoint thresholds choose.
                if (distance <= nearest && distance <= tone.snap) {
                    nearest = distance;
                    snapped[b] = static_cast<std::uint8_t>(level);
                }
            }
            snaps = snaps || snapped[b] != kNoSnap;
        }
    }
};

// The level and the error of every value a pixel can reach: its start value
// plus what was carried to it, which lies within one full error (-top..top)
// either way. The value is held to 0..top before its level and error are
// taken, so that crossed thresholds cannot let errors grow without bound.
// The error is against the grey of the level, in the same domain. A table
// keeps the comparisons and the clamp off the chain from one pixel to the
// next, which bounds the speed of error diffusion.
class Outcomes {
public:
    Outcomes(const Levels& levels, const Domain& domain)
        : lowest_(-domain.top()),
          levels_(static_cast<std::size_t>(3 * domain.top() + 1)),
          errors_(levels_.size())
    {
        for (int v = lowest_; v <= 2 * domain.top(); ++v) {
            const int held = std::clamp(v, 0, domain.top());
            const std::uint8_t level = levelOfBrightness(domain.brightness(held), levels);
            levels_[static_cast<std::size_t>(v - lowest_)] = level;
            errors_[static_cast<std::size_t>(v - lowest_)] =
                held - domain.of(levels.greys[static_cast<std::size_t>(level)]);
        }
    }
    // The two tables by value, read through pointers held in registers: a
    // store of a level may alias anything, so a vector's own pointer would
    // be read again after each.
    struct Lookup {
        const std::uint8_t* levels;
        const int* errors;
        std::uint8_t level(int value) const { return levels[value]; }
        int error(int value) const { return errors[value]; }
    };
    Lookup lookup() const { return {levels_.data() - lowest_, errors_.data() - lowest_}; }

private:
    int lowest_;
    std::vector<std::uint8_t> levels_;
    std::vector<int> errors_;
};

// Carried errors are held in sixteenths (eighths) until the pixel is reached;
// an arithmetic right shift rounds toward minus infinity, so adding half
// first rounds half up for either sign.
template <int Shift>
int carriedValue(int start, int carried)
{
    return start + ((carried + (1 << (Shift - 1))) >> Shift);
}

// One pixel of error diffusion: its level, and the error it passes on. A
// pixel that --snap holds takes its grey's level and passes on nothing.
template <int Shift, bool Snaps>
int diffusePixel(TColor colour, int carried, const PixelStart& start, Outcomes::Lookup outcomes,
                 std::uint8_t& level)
{
    const auto b = static_cast<std::size_t>(brightnessOf(colour));
    if constexpr (Snaps) {
        if (start.snapped[b] != kNoSnap) {
            level = start.snapped[b];
            return 0;
        }
    }
    const int value = carriedValue<Shift>(start.value[b], carried);
    level = outcomes.level(value);
    return outcomes.error(value);
}

// Floyd-Steinberg: 7/16 right, 3/16 down-left, 5/16 down, 1/16 down-right.
// The next row's column c receives 1 e(c-1) + 5 e(c) + 3 e(c+1), so it is
// written once, when e(c+1) is known, from the last two errors kept in
// registers.
template <bool Snaps>
void floydSteinberg(const Picture& fit, GreyPicture& grey, const PixelStart& start, Outcomes::Lookup outcomes)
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
            const int error = diffusePixel<4, Snaps>(src[x], carried[x] + toRight, start, outcomes, dst[x]);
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
template <bool Snaps>
void atkinson(const Picture& fit, GreyPicture& grey, const PixelStart& start, Outcomes::Lookup outcomes)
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
            const int error = diffusePixel<3, Snaps>(src[x], carried[x] + toRight, start, outcomes, dst[x]);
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

// The matrix's offset for entry m of an n x n matrix over a step of `gap`:
// gap * (2 m + 1 - n*n) / (2 n*n), truncated toward 0.
int orderedOffset(int gap, int m, int n)
{
    return gap * (2 * m + 1 - n * n) / (2 * n * n);
}

void ordered(const Picture& fit, GreyPicture& grey, const Levels& levelSet, const ToneTable& tone, int n)
{
    const std::vector<int> matrix = bayerMatrix(n);
    std::vector<int> offsets(matrix.size());
    // One level step: 85 for four levels, 255 for two, 17 for sixteen.
    const int step = 255 / (levelSet.count - 1);
    for (std::size_t i = 0; i < matrix.size(); ++i) offsets[i] = orderedOffset(step, matrix[i], n);
    // The level of every brightness plus offset (beyond 0..255 too: an offset
    // may lift a value above 255, which is white), looked up: no branch on
    // the picture's noise.
    constexpr int kReach = 128;  // beyond the largest offset, 255 / 2
    std::array<std::uint8_t, 256 + 2 * kReach> levels{};
    for (int v = -kReach; v < 256 + kReach; ++v)
        levels[static_cast<std::size_t>(v + kReach)] = levelOfBrightness(v, levelSet);
    for (int y = 0; y < fit.height(); ++y) {
        const TColor* src = fit.row(y);
        std::uint8_t* dst = grey.row(y);
        const int* rowOffsets = offsets.data() + static_cast<std::ptrdiff_t>((y % n) * n);
        for (int x = 0; x < fit.width(); ++x) {
            const int toned = tone[static_cast<std::size_t>(brightnessOf(src[x]))];
            dst[x] = levels[static_cast<std::size_t>(toned + rowOffsets[x % n] + kReach)];
        }
    }
}

// Ordered dithering onto uneven greys, in linear light or with --snap: the
// offset spans the step between the two greys the value lies between, so
// that the share of each matches where the value lies in the step. The level
// of every brightness at every matrix entry is worked out first.
void orderedOnGreys(const Picture& fit, GreyPicture& grey, const Levels& levelSet, const Domain& domain,
                    const PixelStart& start, int n)
{
    const std::vector<int> matrix = bayerMatrix(n);
    const std::size_t cells = matrix.size();
    std::vector<int> greys(static_cast<std::size_t>(levelSet.count));
    for (std::size_t k = 0; k < greys.size(); ++k) greys[k] = domain.of(levelSet.greys[k]);
    std::vector<std::uint8_t> levels(256 * cells);
    for (std::size_t b = 0; b < 256; ++b) {
        const int value = start.value[b];
        // The step below the value: between greys k and k + 1 (the darker).
        std::size_t k = 0;
        while (k + 2 < greys.size() && value < greys[k + 1]) ++k;
        const int gap = greys[k] - greys[k + 1];
        for (std::size_t i = 0; i < cells; ++i) {
            const int offset = orderedOffset(gap, matrix[i], n);
            levels[b * cells + i] = start.snapped[b] != kNoSnap
                                        ? start.snapped[b]
                                        : levelOfBrightness(domain.brightness(value + offset), levelSet);
        }
    }
    for (int y = 0; y < fit.height(); ++y) {
        const TColor* src = fit.row(y);
        std::uint8_t* dst = grey.row(y);
        const std::size_t rowCells = static_cast<std::size_t>((y % n) * n);
        for (int x = 0; x < fit.width(); ++x) {
            const auto b = static_cast<std::size_t>(brightnessOf(src[x]));
            dst[x] = levels[b * cells + rowCells + static_cast<std::size_t>(x % n)];
        }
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

void ditherToGrey(const Picture& fit, GreyPicture& grey, const Thresholds& thresholds, Dither method,
                  const Tone& tone)
{
    ditherToLevels(fit, grey, fourLevels(thresholds, tone.greys), method, tone);
}

void ditherToLevels(const Picture& fit, GreyPicture& grey, const Levels& levels, Dither method,
                    const Tone& tone)
{
    const ToneTable table = toneTable(tone);
    if (method == Dither::None) {
        quantizeToLevels(fit, grey, levels, table);
        return;
    }
    grey.resize(fit.width(), fit.height());
    const Domain domain(tone.linear, levels);
    const PixelStart start(tone, levels, table, domain);
    const bool plainOrdered = !tone.linear && !start.snaps && levels.greys == evenGreys(levels.count);
    switch (method) {
        case Dither::FloydSteinberg:
        case Dither::Atkinson: {
            const Outcomes made(levels, domain);
            const Outcomes::Lookup outcomes = made.lookup();
            if (method == Dither::FloydSteinberg) {
                if (start.snaps)
                    floydSteinberg<true>(fit, grey, start, outcomes);
                else
                    floydSteinberg<false>(fit, grey, start, outcomes);
            } else {
                if (start.snaps)
                    atkinson<true>(fit, grey, start, outcomes);
                else
                    atkinson<false>(fit, grey, start, outcomes);
            }
            break;
        }
        case Dither::Bayer4:
        case Dither::Bayer8: {
            const int n = method == Dither::Bayer4 ? 4 : 8;
            if (plainOrdered)
                ordered(fit, grey, levels, table, n);
            else
                orderedOnGreys(fit, grey, levels, domain, start, n);
            break;
        }
        case Dither::None:
            break;
    }
}
