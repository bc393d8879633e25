/*
 * Samples a source picture, delivered row by row, into two pictures in one top-to-bottom pass. The
 * column and row maps for both are worked out first, by two different rules: pixel centres for the
 * view, a factor from the width alone for the probe. The source rows they need are then merged
 * into one ascending list, and each row read fills its places in both pictures before the next is
 * asked for.
 */
#include "web/view.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/rounding.h"

namespace {

// The fitting draw's rule (input/fit.cpp): the source pixel under the
// centre of target pixel i of n, from a side of `side`.
int centreIndex(int i, int n, int side)
{
    // The 64-bit product cannot overflow, and as 2i + 1 < 2n the result stays below side: with n =
    // 256 and side = 640, i = 0 gives 1 and i = 255 gives 638.
    return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * side /
                            (2 * static_cast<std::int64_t>(n)));
}

float probeFactor(int sourceWidth)
{
    return static_cast<float>(sourceWidth) / static_cast<float>(kViewSize.width);
}

}  // namespace

FitSize viewDrawnSize(int width, int height)
{
    if (width <= 0 || height <= 0) return {0, 0};
    const double q = static_cast<double>(width) / static_cast<double>(height);
    const auto cut = [](double v) { return static_cast<int>(v); };
    if (width > height) return {kViewSize.width, cut(kViewSize.width / q)};
    // Tall pictures can still be too wide: 300 x 320 gives 300 here, so the width rules and the
    // size becomes 256 x 273.
    const int drawnWidth = cut(kViewSize.height * q);
    if (drawnWidth > kViewSize.width) return {kViewSize.width, cut(kViewSize.width / q)};
    return {drawnWidth, kViewSize.height};
}

ProbePoint probePoint(int x, int y, int sourceWidth)
{
    // For a width of 640, f is 2.5: x = 1 gives 2.5, rounded to 2, and x = 3 gives 7.5, rounded to
    // 8.
    const double f = double{probeFactor(sourceWidth)};
    return {roundHalfEven(x * f), roundHalfEven(y * f)};
}

SourceViews sourceViews(int width, int height, const std::function<void(int)>& passRows,
                        const std::function<const TColor*()>& readRow)
{
    SourceViews views;
    const FitSize drawn = viewDrawnSize(width, height);
    views.view.resize(drawn.width, drawn.height);
    views.probe.resize(kViewSize.width, kViewSize.height);
    if (width <= 0 || height <= 0) return views;

    std::vector<int> viewColumns(static_cast<std::size_t>(drawn.width));
    for (int x = 0; x < drawn.width; ++x)
        viewColumns[static_cast<std::size_t>(x)] = centreIndex(x, drawn.width, width);
    std::vector<int> viewRows(static_cast<std::size_t>(drawn.height));
    for (int y = 0; y < drawn.height; ++y)
        viewRows[static_cast<std::size_t>(y)] = centreIndex(y, drawn.height, height);
    std::vector<int> probeColumns(static_cast<std::size_t>(kViewSize.width));
    for (int x = 0; x < kViewSize.width; ++x)
        probeColumns[static_cast<std::size_t>(x)] = probePoint(x, 0, width).column;
    std::vector<int> probeRows(static_cast<std::size_t>(kViewSize.height));
    for (int y = 0; y < kViewSize.height; ++y)
        probeRows[static_cast<std::size_t>(y)] = probePoint(0, y, width).row;

    // Every source row either takes from, in ascending order.
    std::vector<int> needed(viewRows);
    for (const int row : probeRows) {
        // Probe rows ignore the height, so a wide picture's can lie past its end; they must not be
        // asked for.
        if (row >= 0 && row < height) needed.push_back(row);
    }
    std::sort(needed.begin(), needed.end());
    needed.erase(std::unique(needed.begin(), needed.end()), needed.end());

    int next = 0;
    for (const int row : needed) {
        passRows(row - next);
        const TColor* from = readRow();
        next = row + 1;
        for (int y = 0; y < drawn.height; ++y) {
            if (viewRows[static_cast<std::size_t>(y)] != row) continue;
            TColor* to = views.view.row(y);
            for (int x = 0; x < drawn.width; ++x) to[x] = from[viewColumns[static_cast<std::size_t>(x)]];
        }
        for (int y = 0; y < kViewSize.height; ++y) {
            if (probeRows[static_cast<std::size_t>(y)] != row) continue;
            TColor* to = views.probe.row(y);
            for (int x = 0; x < kViewSize.width; ++x) {
                const int column = probeColumns[static_cast<std::size_t>(x)];
                // Rounding can reach the width itself: a source 1 wide maps x = 255 to column 1.
                to[x] = column >= 0 && column < width ? from[column] : kWhite;
            }
        }
    }
    // The rest is passed over too, so that a file cut short there fails here
    // as it fails the conversion.
    if (next < height) passRows(height - next);
    return views;
}
