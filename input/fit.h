#pragma once
// Fitting a picture into the 128 x 160 target frame, and the nearest-neighbour
// scaled draw that fills the fitted picture.

#include <functional>

#include "common/picture.h"

inline constexpr int kFrameWidth = 128;
inline constexpr int kFrameHeight = 160;

struct FitSize {
    int width = 0;
    int height = 0;
    bool operator==(const FitSize&) const = default;
};

// The size of the fitted picture for a W x H source: the source size when it
// fits, else the largest size inside the frame with the single-precision ratio,
// rounded half to even.
FitSize fitSize(int srcWidth, int srcHeight);

// Draws `src` into the whole of `dst` (already sized), nearest neighbour:
// target (x, y) of w x h takes source column ((2x+1) W) div (2w), row ((2y+1) H) div (2h).
void drawScaled(const Picture& src, Picture& dst);

// Sizes `fit` by fitSize and fills it from `src`.
void FitPicture(const Picture& src, Picture& fit);

// Row y of a W x H source held elsewhere (a decoder's own buffer), as W TColor
// values that stay valid until the next call. The draw asks once per target row,
// top to bottom, so a source that converts rows on demand converts only those
// that are drawn from.
using SourceRow = std::function<const TColor*(int y)>;

// drawScaled and FitPicture over such a source of at least 1 x 1 pixels:
// the same pixels as over a Picture holding the same rows.
void drawScaled(int srcWidth, int srcHeight, const SourceRow& sourceRow, Picture& dst);
void FitPicture(int srcWidth, int srcHeight, const SourceRow& sourceRow, Picture& fit);
