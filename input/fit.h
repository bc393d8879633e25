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

// Sizes `fit` by fitSize and fills it from `src`.
void FitPicture(const Picture& src, Picture& fit, FitSize frame = kWindowFrame);

// The fitted path: sizes `fit` for the decoder's picture and fills it with
// the same pixels as FitPicture over all of its rows, pulling only the rows
// the draw takes and passing over the others, so no full-size picture is held.
void FitPicture(RowDecoder& decoder, Picture& fit, FitSize frame = kWindowFrame);
