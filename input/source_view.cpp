/*
 * Draws two small pictures, the view and the probe's colours, out of source rows that pass by
 * once. ViewSampler works out beforehand which source row and column each target pixel takes, then
 * copies from the rows offered to it. ViewingDecoder sits between a decoder and its consumer and
 * feeds the sampler on the way, so its cursor and the inner decoder's must advance together from
 * row 0.
 */
#include "input/source_view.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "common/rounding.h"
#include "input/byte_source.h"
#include "input/decode.h"

namespace {

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

}  // namespace

FitSize viewDrawnSize(int width, int height, FitSize view)
{
    if (width <= 0 || height <= 0) return {0, 0};
    // The ratio is held as a double, but the sides are computed in extended
    // precision and cut toward zero: 3 x 5 gives 191 x 320, since 0.6 as a
    // double lies just below 0.6 and 320 times it stays below 192 only when
    // not rounded back. The width is cut before it is compared with the
    // view's, so 128 x 160 fills it.
    const long double q = static_cast<double>(width) / static_cast<double>(height);
    const auto cut = [](long double v) { return static_cast<int>(v); };
    if (width > height) return {view.width, cut(view.width / q)};
    const int drawnWidth = cut(view.height * q);
    // A picture no wider than high can still be too wide at full height: 9 x 10 would need 288
    // columns at height 320, so the width becomes 256 and the height 284.
    if (drawnWidth > view.width) return {view.width, cut(view.width / q)};
    return {drawnWidth, view.height};
}

ProbePoint probePoint(int x, int y, int sourceWidth, int viewWidth)
{
    const float f = static_cast<float>(sourceWidth) / static_cast<float>(viewWidth);
    // The product of a float and an int is exact in double for any mouse coordinate.
    return {roundHalfEven(static_cast<double>(x) * f), roundHalfEven(static_cast<double>(y) * f)};
}

std::string probeText(int x, int y, TColor colour)
{
    // Red is the lowest byte of a TColor: 0x102030 reads R:48 G:32 B:16.
    return std::to_string(x) + "/" + std::to_string(y) + " R:" + std::to_string(colour & 0xFF) +
           " G:" + std::to_string((colour >> 8) & 0xFF) + " B:" + std::to_string((colour >> 16) & 0xFF);
}

ViewSampler::ViewSampler(int width, int height) : width_(width), height_(height)
{
    views_.source = {width, height};
    const FitSize drawn = viewDrawnSize(width, height);
    views_.view.resize(drawn.width, drawn.height);
    views_.probe.resize(kViewSize.width, kViewSize.height);
    if (width <= 0 || height <= 0) return;
    for (int x = 0; x < drawn.width; ++x) viewColumns_.push_back(sourceIndex(x, drawn.width, width));
    for (int y = 0; y < drawn.height; ++y) viewRows_.push_back(sourceIndex(y, drawn.height, height));
    for (int x = 0; x < kViewSize.width; ++x) probeColumns_.push_back(probePoint(x, 0, width).column);
    for (int y = 0; y < kViewSize.height; ++y) probeRows_.push_back(probePoint(0, y, width).row);
    wanted_ = viewRows_;
    for (const int row : probeRows_) {
        // Probe rows are scaled by the width, so they can pass the bottom: at 512 x 100 the factor
        // is 2, and view row 60 asks for source row 120.
        if (row >= 0 && row < height) wanted_.push_back(row);
    }
    std::sort(wanted_.begin(), wanted_.end());
    // Sorted and free of duplicates for the binary search in nextWanted, which returns the height
    // as the end mark.
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
}

int ViewSampler::nextWanted(int row) const
{
    const auto it = std::lower_bound(wanted_.begin(), wanted_.end(), row);
    return it == wanted_.end() ? height_ : *it;
}

void ViewSampler::offer(int row, const TColor* pixels)
{
    // No early exit, since one source row can serve several target rows: with a source 128 wide,
    // probe rows 3, 4 and 5 all round to row 2.
    for (std::size_t y = 0; y < viewRows_.size(); ++y) {
        if (viewRows_[y] != row) continue;
        TColor* to = views_.view.row(static_cast<int>(y));
        for (std::size_t x = 0; x < viewColumns_.size(); ++x) to[x] = pixels[viewColumns_[x]];
    }
    for (std::size_t y = 0; y < probeRows_.size(); ++y) {
        if (probeRows_[y] != row) continue;
        TColor* to = views_.probe.row(static_cast<int>(y));
        for (std::size_t x = 0; x < probeColumns_.size(); ++x) {
            const int column = probeColumns_[x];
            // Rounding can land one past the last column: for a width of 128, view column 255
            // gives 127.5, which rounds to 128.
            to[x] = column >= 0 && column < width_ ? pixels[at(column)] : kWhite;
        }
    }
}

SourceViews sourceViews(const Picture& source)
{
    ViewSampler sampler(source.width(), source.height());
    for (int row = sampler.nextWanted(0); row < source.height(); row = sampler.nextWanted(row + 1))
        sampler.offer(row, source.row(row));
    return sampler.views();
}

// `inner` must stand at its first row, as rows are numbered by this object's own cursor. A grid or
// a whole-picture request made here isn't passed on to it, so its rows arrive one at a time with
// the columns the sampler needs.
ViewingDecoder::ViewingDecoder(RowDecoder& inner, ViewSampler& sampler)
    : RowDecoder(std::string()), inner_(inner), sampler_(sampler), row_(at(inner.width()))
{
    setSize(inner.width(), inner.height());
}

void ViewingDecoder::fetchRow(TColor* out)
{
    inner_.readRow(out);
    sampler_.offer(nextRow(), out);
}

void ViewingDecoder::passRows(int count)
{
    int row = nextRow();
    const int end = row + count;
    // Passing over rows 10 to 19 with 12 and 25 wanted skips two rows, reads and offers row 12,
    // then skips the remaining seven. The inner decoder thus moves by exactly `count` rows.
    while (row < end) {
        const int wanted = sampler_.nextWanted(row);
        if (wanted >= end) {
            inner_.skipRows(end - row);
            return;
        }
        if (wanted > row) inner_.skipRows(wanted - row);
        inner_.readRow(row_.data());
        sampler_.offer(wanted, row_.data());
        row = wanted + 1;
    }
}

Picture loadFittedWithViews(const std::string& path, const FitOptions& options, SourceViews& views)
{
    const FileSource source(path);
    const std::unique_ptr<RowDecoder> decoder = openPictureDecoder(source, path);
    ViewSampler sampler(decoder->width(), decoder->height());
    ViewingDecoder viewing(*decoder, sampler);
    Picture fitted;
    FitPicture(viewing, fitted, options);
    // Copied only after the fit has pulled its rows through `viewing`; if decoding throws, the
    // caller's `views` stays as it was.
    views = sampler.views();
    return fitted;
}
