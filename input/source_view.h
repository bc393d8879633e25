#pragma once
// The picture views of the window and the page, one geometry for both: the
// picture drawn into its 256 x 320 view (the largest size that fits with the
// ratio kept, enlarged as well as reduced, from the top-left corner, nearest
// neighbour), the source point the pixel probe reads under a point of the
// view (from the widths alone), and the probe's status text.
//
// The page also takes the view and the probe's colours from the rows that
// the conversion's decoder hands out anyway, so a large picture is decoded
// once (ViewSampler, ViewingDecoder).

#include <string>
#include <vector>

#include "common/color.h"
#include "common/picture.h"
#include "input/fit.h"
#include "input/row_decoder.h"

inline constexpr FitSize kViewSize{256, 320};

// The drawn size of a w x h picture in a view: the largest size with the
// picture's ratio (a 64-bit float), sides cut toward zero; 0 x 0 for a side of 0.
FitSize viewDrawnSize(int width, int height, FitSize view = kViewSize);

// The point of the source that the probe reads at view point (x, y):
// round(x f), round(y f) with f = sourceWidth / viewWidth in single precision,
// halves to even. Heights play no part.
struct ProbePoint {
    int column;
    int row;
    bool operator==(const ProbePoint&) const = default;
};
ProbePoint probePoint(int x, int y, int sourceWidth, int viewWidth = kViewSize.width);

// "X/Y R:r G:g B:b": the view point and the colour the probe read there.
std::string probeText(int x, int y, TColor colour);

struct SourceViews {
    FitSize source;  // the source's own size
    Picture view;    // viewDrawnSize of the source
    Picture probe;   // kViewSize: the probe's colour for each point of the view, white outside the picture
};

// Collects both views from the rows of a width x height source offered to it
// in any order; rows it does not want are ignored.
class ViewSampler {
public:
    ViewSampler(int width, int height);
    // The first row at or below `row` that either view takes from; height() when none.
    int nextWanted(int row) const;
    void offer(int row, const TColor* pixels);
    const SourceViews& views() const { return views_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    std::vector<int> viewColumns_, viewRows_, probeColumns_, probeRows_;
    std::vector<int> wanted_;  // ascending
    SourceViews views_;
};

// The views of a whole picture.
SourceViews sourceViews(const Picture& source);

// The fitted picture of the picture file `path` by `options` (as
// loadFittedPicture decodes it), and the views of its source (into `views`),
// from one decoding: the window and the page hold no more of a large
// picture than that.
Picture loadFittedWithViews(const std::string& path, const FitOptions& options, SourceViews& views);

// A decoder that hands out `inner`'s rows and shows each row the sampler
// wants to it on the way, reading rather than passing over those rows.
class ViewingDecoder final : public RowDecoder {
public:
    ViewingDecoder(RowDecoder& inner, ViewSampler& sampler);

protected:
    void fetchRow(TColor* out) override;
    void passRows(int count) override;

private:
    RowDecoder& inner_;
    ViewSampler& sampler_;
    std::vector<TColor> row_;
};
