#pragma once
// The four-level grey conversion: brightness is the integer mean of the three
// colour bytes, tested strictly against the thresholds of E1, E2, E3 in turn.

#include <cstdint>

#include "common/picture.h"

// Positions of the three threshold bars; a bar's threshold is 255 - position.
struct BarPositions {
    int e1 = 64;
    int e2 = 128;
    int e3 = 192;
    bool operator==(const BarPositions&) const = default;
};

// The grey level (0, 85, 170 or 255) of one colour.
std::uint8_t greyLevel(TColor c, const BarPositions& bars);

// Resizes `grey` to the size of `fit` and writes every pixel as level * 65793.
void greyConvert(const Picture& fit, Picture& grey, const BarPositions& bars);
