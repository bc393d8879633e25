#pragma once
// The pixel probe's status text for the window: the core's probe point and
// text (input/source_view.h), which the page takes too, over the source picture.

#include <QString>

#include "common/picture.h"

// The core's probe text with the colour of `source` at the probed point; a
// point outside reads the invalid colour, shown as 255 in all three bytes.
QString probeText(const Picture& source, int viewWidth, int x, int y);
