#pragma once
// What the window keeps of the loaded picture: its size, its view's pixels
// and the probe's colour under each point of the view, taken from the one
// decoding that also fits it. A large photo is never held whole; an icon
// entry, small by the format, is kept whole as well.

#include <optional>

#include "common/picture.h"
#include "input/source_view.h"

struct SourcePicture {
    SourceViews views;
    std::optional<Picture> whole;  // an icon entry

    int width() const { return views.source.width; }
    int height() const { return views.source.height; }
    // The source's colour at (x, y): of an icon entry, which is kept whole.
    TColor pixel(int x, int y) const { return whole ? whole->pixel(x, y) : kInvalidColor; }
};
