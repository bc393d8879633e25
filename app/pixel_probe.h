#pragma once
// The pixel probe's status text for the window: the core's probe text
// (input/source_view.h), which the page takes too, with the colour the
// source has under view point (x, y), as the views of its decoding keep it.

#include <QString>

#include "input/source_view.h"

// A point outside the picture reads white, shown as 255 in all three bytes.
QString probeText(const SourceViews& views, int x, int y);
