#include "input/fit.h"

#include "common/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

int sourceIndex(int i, int n, int sourceSide)
{
    // In 64 bits, so that large sources cannot overflow.
    const std::int64_t numerator = (2 * static_cast<std::int64_t>(i) + 1) * sourceSide;
    return static_cast<int>(numerator / (2 * static_cast<std::int64_t>(n)));
}

FitSize fitSize(int srcWidth, int srcHeight, FitSize frame)
{
    if (srcWidth <= frame.width && srcHeight <= frame.height) return {srcWidth, srcHeight};
    // A flat line has no ratio; it keeps the frame's width and no rows.
    if (srcHeight == 0) return {frame.width, 0};

    // Both ratios are single precision on purpose: the sizes at the rounding
    // boundaries (1 x 320, 25 x 320, ...) depend on it.
    const float r = static_cast<float>(srcWidth) / static_cast<float>(srcHeight);
    const float f = static_cast<float>(frame.width) / static_cast<float>(frame.height);
    if (f > r) return {roundHalfEven(static_cast<double>(frame.height) * double{r}), frame.height};
    return {frame.width, roundHalfEven(static_cast<double>(frame.width) / double{r})};
}

namespace {

// Fills all of `dst` from a srcWidth x srcHeight source whose row y is
// sourceRow(y); the rows are asked for top to bottom, each target row once.
template <typename SourceRow>
void drawRows(int srcWidth, int srcHeight, SourceRow&& sourceRow, Picture& dst)
{
    const int w = dst.width();
    const int h = dst.height();
    if (w == 0 || h == 0) return;

    std::vector<int> columns(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) columns[static_cast<std::size_t>(x)] = sourceIndex(x, w, srcWidth);

    for (int y = 0; y < h; ++y) {
        const TColor* from = sourceRow(sourceIndex(y, h, srcHeight));
        TColor* to = dst.row(y);
        for (int x = 0; x < w; ++x) to[x] = from[columns[static_cast<std::size_t>(x)]];
    }
}

}  // namespace

void drawScaled(const Picture& src, Picture& dst)
{
    const int w = dst.width();
    const int h = dst.height();
    if (w == 0 || h == 0) return;
    if (src.empty()) {
        // Nothing to take pixels from: the target shows white, as a picture
        // nothing was drawn into.
        dst.resize(w, h);
        return;
    }
    drawRows(
        src.width(), src.height(), [&src](int y) { return src.row(y); }, dst);
}

namespace {

// A scaled side, in the single-precision ratio of fitSize.
int scaledSide(int side, float ratio)
{
    return roundHalfEven(static_cast<double>(side) * double{ratio});
}

// The size the turned source is scaled to, before it is cut to the frame.
FitSize scaledSize(int w, int h, const FitOptions& o)
{
    const FitSize frame = o.frame;
    switch (o.mode) {
        case FitMode::Shrink:
            return fitSize(w, h, frame);
        case FitMode::Stretch:
            return frame;
        case FitMode::None:
            return {w, h};
        case FitMode::Contain:
        case FitMode::Cover:
            break;
    }
    if (w == 0 || h == 0) return fitSize(w, h, frame);
    const float r = static_cast<float>(w) / static_cast<float>(h);
    const float f = static_cast<float>(frame.width) / static_cast<float>(frame.height);
    // Contain takes the side that fits, cover the side that fills.
    const bool byHeight = o.mode == FitMode::Contain ? f > r : f <= r;
    if (byHeight) return {scaledSide(frame.height, r), frame.height};
    return {frame.width, scaledSide(frame.width, 1.0f / r)};
}

// Where the fitted picture's pixels come from: fit(x, y) is source pixel
// (columnOf[x], rowOf[y]), or with `swap` (a turn by 90 or 270 degrees)
// (columnOf[y], rowOf[x]).
struct SourceMap {
    FitSize size;
    bool swap = false;
    std::vector<int> rowOf;
    std::vector<int> columnOf;
};

SourceMap sourceMap(int srcWidth, int srcHeight, const FitOptions& o)
{
    const Orientation& turn = o.orientation;
    SourceMap m;
    m.swap = turn.rotate == 90 || turn.rotate == 270;
    const int w = m.swap ? srcHeight : srcWidth;  // the turned source
    const int h = m.swap ? srcWidth : srcHeight;
    const FitSize scaled = scaledSize(w, h, o);
    // Cover and none may overflow the frame: the frame keeps a part of them.
    m.size = {std::min(scaled.width, o.frame.width), std::min(scaled.height, o.frame.height)};
    if (m.size.width <= 0 || m.size.height <= 0 || w <= 0 || h <= 0) return m;
    // The part kept of a picture larger than the frame.
    const Offset cut = anchoredOffset(m.size, scaled, o.anchor);
    // Turned coordinates u (across) and v (down) of each fitted column and row.
    std::vector<int> u(static_cast<std::size_t>(m.size.width));
    std::vector<int> v(static_cast<std::size_t>(m.size.height));
    for (int x = 0; x < m.size.width; ++x) {
        int t = sourceIndex(x + cut.x, scaled.width, w);
        if (turn.flipH) t = w - 1 - t;
        u[static_cast<std::size_t>(x)] = t;
    }
    for (int y = 0; y < m.size.height; ++y) {
        int t = sourceIndex(y + cut.y, scaled.height, h);
        if (turn.flipV) t = h - 1 - t;
        v[static_cast<std::size_t>(y)] = t;
    }
    // The turned picture's (u, v) in the source, turned clockwise:
    // 90: (v, H-1-u); 180: (W-1-u, H-1-v); 270: (W-1-v, u).
    const auto mirror = [](std::vector<int>& values, int side) {
        for (int& value : values) value = side - 1 - value;
    };
    switch (turn.rotate) {
        case 90:
            mirror(u, srcHeight);
            m.rowOf = std::move(u);
            m.columnOf = std::move(v);
            break;
        case 180:
            mirror(u, srcWidth);
            mirror(v, srcHeight);
            m.columnOf = std::move(u);
            m.rowOf = std::move(v);
            break;
        case 270:
            mirror(v, srcWidth);
            m.rowOf = std::move(u);
            m.columnOf = std::move(v);
            break;
        default:
            m.columnOf = std::move(u);
            m.rowOf = std::move(v);
            break;
    }
    return m;
}

// Fills `fit` by `m` from the source rows that sourceRow(y) gives, asked for
// top to bottom, each once.
template <typename SourceRow>
void drawMapped(const SourceMap& m, SourceRow&& sourceRow, Picture& fit)
{
    fit.resize(m.size.width, m.size.height);
    if (m.rowOf.empty() || m.columnOf.empty()) return;
    // The fitted lines (rows, or columns with swap) in the order of their source rows.
    std::vector<int> lines(m.rowOf.size());
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<int>(i);
    std::stable_sort(lines.begin(), lines.end(), [&m](int a, int b) {
        return m.rowOf[static_cast<std::size_t>(a)] < m.rowOf[static_cast<std::size_t>(b)];
    });
    const TColor* from = nullptr;
    int fromRow = -1;
    for (const int line : lines) {
        const int row = m.rowOf[static_cast<std::size_t>(line)];
        if (row != fromRow) {
            from = sourceRow(row);
            fromRow = row;
        }
        if (!m.swap) {
            TColor* to = fit.row(line);
            for (std::size_t x = 0; x < m.columnOf.size(); ++x) to[x] = from[m.columnOf[x]];
        } else {
            for (std::size_t y = 0; y < m.columnOf.size(); ++y)
                fit.row(static_cast<int>(y))[line] = from[m.columnOf[y]];
        }
    }
}

std::vector<int> distinctSorted(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

}  // namespace

FitSize fittedSize(int srcWidth, int srcHeight, const FitOptions& options)
{
    return sourceMap(srcWidth, srcHeight, options).size;
}

Offset anchoredOffset(FitSize size, FitSize area, Anchor anchor)
{
    // Each anchor's place across and down, in the order of Anchor: 0 the
    // start, 1 the middle, 2 the end.
    constexpr int kAcross[] = {1, 0, 1, 2, 0, 2, 0, 1, 2};
    constexpr int kDown[] = {1, 0, 0, 0, 1, 1, 2, 2, 2};
    // The middle of an odd spare is floored: the picture stands half a pixel
    // left of and above the centre, whether it is smaller than the area (one
    // more blank column right) or larger (one more column cut on the left).
    const auto at = [](int spare, int place) {
        if (place == 0) return 0;
        if (place == 2) return spare;
        return spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
    };
    const auto index = static_cast<std::size_t>(anchor);
    return {at(area.width - size.width, kAcross[index]), at(area.height - size.height, kDown[index])};
}

void FitPicture(const Picture& src, Picture& fit, const FitOptions& options)
{
    if (options.mode == FitMode::Shrink && options.orientation == Orientation{}) {
        FitPicture(src, fit, options.frame);
        return;
    }
    const SourceMap m = sourceMap(src.width(), src.height(), options);
    drawMapped(
        m, [&src](int y) { return src.row(y); }, fit);
}

void FitPicture(RowDecoder& decoder, Picture& fit, const FitOptions& options)
{
    const SourceMap m = sourceMap(decoder.width(), decoder.height(), options);
    if (!m.rowOf.empty() && !m.columnOf.empty())
        decoder.sampleGrid(distinctSorted(m.rowOf), distinctSorted(m.columnOf));
    std::vector<TColor> row(static_cast<std::size_t>(decoder.width()));
    int next = 0;  // the decoder's next row
    drawMapped(
        m,
        [&](int y) {
            decoder.skipRows(y - next);
            decoder.readRow(row.data());
            next = y + 1;
            return row.data();
        },
        fit);
    // The rows below the last one drawn are passed over too: a file cut short
    // there is as damaged as one cut above.
    if (next < decoder.height()) decoder.skipRows(decoder.height() - next);
}

void FitPicture(const Picture& src, Picture& fit, FitSize frame)
{
    const FitSize size = fitSize(src.width(), src.height(), frame);
    fit.resize(size.width, size.height);
    drawScaled(src, fit);
}

void FitPicture(RowDecoder& decoder, Picture& fit, FitSize frame)
{
    FitPicture(decoder, fit, frameOnly(frame));
}
