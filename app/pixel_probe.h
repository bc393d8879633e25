#pragma once
// The pixel probe: which source pixel the mouse names, and the status text.

#include <QPoint>
#include <QString>

#include "common/picture.h"

// The point of a picture `srcWidth` wide that the mouse at (x, y) names in a view
// `viewWidth` wide: both coordinates times the single-precision factor
// srcWidth / viewWidth, rounded half to even. Heights play no part.
QPoint probePoint(int srcWidth, int viewWidth, int x, int y);

// "X/Y R:r G:g B:b" with the colour of `source` at the probed point; a point
// outside reads the invalid colour, shown as 255 in all three bytes.
QString probeText(const Picture& source, int viewWidth, int x, int y);
