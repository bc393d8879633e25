#pragma once
// What the page shows of the loaded picture: the source drawn into its
// 256 x 320 view as the window draws it (the largest size that fits with the
// ratio kept, enlarged as well as reduced, from the top-left corner, nearest
// neighbour), and the colours the pixel probe reads under each point of the
// view (the probe's own coordinate rule, from the widths alone).

#include <functional>

#include "common/picture.h"
#include "input/fit.h"

inline constexpr FitSize kViewSize{256, 320};

// The drawn size of a w x h picture in the view; 0 x 0 for a side of 0.
FitSize viewDrawnSize(int width, int height);

// The colour the probe reads at view point (x, y) of a picture `sourceWidth`
// wide: the point round(x f), round(y f) with f = sourceWidth / 256 in single
// precision, halves to even. Outside the picture it reads white.
struct ProbePoint {
    int column;
    int row;
};
ProbePoint probePoint(int x, int y, int sourceWidth);

struct SourceViews {
    Picture view;   // viewDrawnSize of the source
    Picture probe;  // kViewSize: the probe's colour for each point of the view
};

// Both from a width x height source whose rows are asked for top to bottom,
// each at most once: `passRows(n)` passes over n rows, `readRow()` hands out
// the next one.
SourceViews sourceViews(int width, int height, const std::function<void(int)>& passRows,
                        const std::function<const TColor*()>& readRow);
