#pragma once
// The pixel probe's status text for the window: the core's probe text
// (input/source_view.h), which the page takes too, with the colour the
// source has under view point (x, y), as the views of its decoding keep it.

#include <QString>

#include "common/picture.h"
#include "input/source_view.h"

// A point outside the picture reads white, shown as 255 in all three bytes.
QString probeText(const SourceViews& views, int x, int y);

// The same over a whole source picture shown `viewWidth` wide: the core's
// probe point read from it; a point outside reads the invalid colour, shown
// as 255 in all three bytes too.
QString probeText(const Picture& source, int viewWidth, int x, int y);
