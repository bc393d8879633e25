#include "input/fit.h"

#include "common/rounding.h"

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

void FitPicture(const Picture& src, Picture& fit, FitSize frame)
{
    const FitSize size = fitSize(src.width(), src.height(), frame);
    fit.resize(size.width, size.height);
    drawScaled(src, fit);
}

void FitPicture(RowDecoder& decoder, Picture& fit, FitSize frame)
{
    const FitSize size = fitSize(decoder.width(), decoder.height(), frame);
    fit.resize(size.width, size.height);
    if (size.width > 0 && size.height > 0) {
        std::vector<int> rows;
        std::vector<int> columns;
        for (int y = 0; y < size.height; ++y) {
            const int r = sourceIndex(y, size.height, decoder.height());
            if (rows.empty() || rows.back() != r) rows.push_back(r);
        }
        for (int x = 0; x < size.width; ++x) {
            const int c = sourceIndex(x, size.width, decoder.width());
            if (columns.empty() || columns.back() != c) columns.push_back(c);
        }
        decoder.sampleGrid(std::move(rows), std::move(columns));
    }
    std::vector<TColor> row(static_cast<std::size_t>(decoder.width()));
    int next = 0;  // the decoder's next row
    drawRows(
        decoder.width(), decoder.height(),
        [&](int y) {
            if (y >= next) {
                decoder.skipRows(y - next);
                decoder.readRow(row.data());
                next = y + 1;
            }
            return row.data();
        },
        fit);
    // The rows below the last one drawn are passed over too: a file cut short
    // there is as damaged as one cut above.
    if (next < decoder.height()) decoder.skipRows(decoder.height() - next);
}
