#pragma once
// Thresholds chosen from the picture itself, for dorvi-convert --auto-thresholds.

#include <array>
#include <cstdint>

#include "common/picture.h"
#include "convert/grey.h"

// The three thresholds that split the brightness histogram of `fit` into four
// classes with the largest between-class variance (three-level Otsu): every
// split a < b < c of 0..255 is tried, and of equal ones the first, so the
// smallest thresholds win. A picture with no pixels keeps the defaults.
// Each brightness is taken through `tone` first.
Thresholds autoThresholds(const Picture& fit, const ToneTable& tone = kSameBrightness);

// The thresholds of `count` levels (2, 4 or 16) chosen so: for four those
// above; for any count, the split of the histogram into `count` classes with
// the largest between-class variance (multi-level Otsu, worked out class by
// class), of equal splits the one whose darker classes end first. A picture
// with no pixels keeps evenLevels' thresholds.
std::array<int, kMaxLevels - 1> autoLevelThresholds(const Picture& fit, int count,
                                                    const ToneTable& tone = kSameBrightness);

// How many pixels of `fit` have each brightness after `tone`: the histogram
// the thresholds are chosen from, which the page draws too.
std::array<std::uint64_t, 256> brightnessCounts(const Picture& fit, const ToneTable& tone);
