#pragma once
// Fitting a picture into the target frame (the window's is 128 x 160;
// dorvi-convert --frame chooses another), and the nearest-neighbour scaled
// draw that fills the fitted picture.

#include "common/picture.h"
#include "input/row_decoder.h"

inline constexpr int kFrameWidth = 128;
inline constexpr int kFrameHeight = 160;

struct FitSize {
    int width = 0;
    int height = 0;
    bool operator==(const FitSize&) const = default;
};

inline constexpr FitSize kWindowFrame{kFrameWidth, kFrameHeight};

// The size of the fitted picture for a W x H source: the source size when it
// fits, else the largest size inside the frame with the single-precision ratio,
// rounded half to even. Other frames take the same rule with their own ratio.
FitSize fitSize(int srcWidth, int srcHeight, FitSize frame = kWindowFrame);

// The source index for target index i of n taken from a side of N: the pixel
// under the centre of the target pixel, (2i + 1) N div 2n. Every scaled draw
// (the fitting, the views) takes it.
int sourceIndex(int i, int n, int sourceSide);

// Draws `src` into the whole of `dst` (already sized), nearest neighbour:
// target (x, y) of w x h takes source column ((2x+1) W) div (2w), row ((2y+1) H) div (2h).
void drawScaled(const Picture& src, Picture& dst);

// How the picture takes the frame: shrink keeps the ratio and never
// enlarges (the window's rule); contain also enlarges, to the largest size
// within the frame; cover fills the frame and cuts what overflows; stretch
// takes the frame's size exactly; none keeps the picture's own size (cut to
// the frame). Enlarging takes the same nearest-neighbour rule as shrinking,
// so every pixel stays one of the source's.
enum class FitMode { Shrink, Contain, Cover, Stretch, None };

// Where a picture stands in a larger area, and which part of a larger
// picture an area keeps.
enum class Anchor { Center, TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight };

// Turned clockwise by 0, 90, 180 or 270 degrees, then mirrored left to right
// (flipH) or top to bottom (flipV): the picture as the panel is mounted.
struct Orientation {
    int rotate = 0;
    bool flipH = false;
    bool flipV = false;
    bool operator==(const Orientation&) const = default;
};

struct FitOptions {
    FitSize frame = kWindowFrame;
    FitMode mode = FitMode::Shrink;
    Orientation orientation;
    Anchor anchor = Anchor::Center;  // the part that cover and none keep
    bool operator==(const FitOptions&) const = default;
};

// The window's fitting into `frame`.
inline FitOptions frameOnly(FitSize frame)
{
    FitOptions options;
    options.frame = frame;
    return options;
}

// The size of the fitted picture of a srcWidth x srcHeight source by
// `options`: of the turned source, cut to the frame.
FitSize fittedSize(int srcWidth, int srcHeight, const FitOptions& options);

// Where a `size` stands in an `area` by `anchor`: the offset of its top-left
// corner, negative where it is larger.
struct Offset {
    int x = 0;
    int y = 0;
    bool operator==(const Offset&) const = default;
};
Offset anchoredOffset(FitSize size, FitSize area, Anchor anchor);

// Sizes `fit` by fitSize and fills it from `src`.
void FitPicture(const Picture& src, Picture& fit, FitSize frame = kWindowFrame);
void FitPicture(const Picture& src, Picture& fit, const FitOptions& options);

// The fitted path: sizes `fit` for the decoder's picture and fills it with
// the same pixels as FitPicture over all of its rows, pulling only the rows
// the draw takes and passing over the others, so no full-size picture is held.
void FitPicture(RowDecoder& decoder, Picture& fit, FitSize frame = kWindowFrame);
// The same by `options`; a turn by 90 or 270 degrees fills the fitted
// picture column by column from the rows the decoder hands out, so it too
// holds no more than the fitted picture and a row.
void FitPicture(RowDecoder& decoder, Picture& fit, const FitOptions& options);
