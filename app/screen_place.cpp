#include "app/screen_place.h"

#include <algorithm>

namespace {
// The start of a span of `length` that asks for `start` within [low, high].
int within(int start, int length, int low, int high)
{
    return std::max(low, std::min(start, high + 1 - length));
}
}  // namespace

QPoint placeWithin(const QRect& frame, const QRect& available)
{
    return {within(frame.x(), frame.width(), available.left(), available.right()),
            within(frame.y(), frame.height(), available.top(), available.bottom())};
}
