#pragma once
// Where a window stands on a screen that may be smaller than the layout
// assumed: a screen of 1024 x 768, or one whose pixels count double.

#include <QPoint>
#include <QRect>

// The top-left corner for a window whose outer frame, at the place it asks
// for, is `frame`: that place where the frame lies within `available`, else
// moved just enough to lie within it. A frame larger than the area keeps its
// top-left corner inside, where the title bar and the first controls are.
QPoint placeWithin(const QRect& frame, const QRect& available);
