#pragma once
// What the pipeline needs of one conversion: which icon entry, the frame, the
// thresholds (or the picture's own), the dithering and the inversion. The
// defaults are the window's. A job's settings (job/conversion_settings.h) add
// the writers' part to these.

#include <algorithm>
#include <array>
#include <optional>

#include "common/grey_levels.h"
#include "convert/dither.h"
#include "convert/grey.h"
#include "convert/tone.h"
#include "input/fit.h"

struct PictureSettings {
    std::optional<int> entry;      // of an icon file; none means the last, as the window takes
    FitSize frame = kWindowFrame;  // the frame the picture is fitted into
    FitMode fit = FitMode::Shrink;
    Orientation orientation;                // turned and mirrored before it is fitted
    Anchor place = Anchor::Center;          // on the canvas, and the part that cover keeps
    std::optional<Offset> offset;           // on the canvas instead of `place`
    std::optional<FitSize> canvas;          // the output's size; none: the fitted picture's
    std::uint8_t background = kWhiteLevel;  // the canvas around the picture, a level of the four
    int levels = kLevelCount;               // 2, 4 or 16
    Thresholds thresholds;                  // of four levels
    // Of two or sixteen levels (levels - 1 of them); none: evenLevels' thresholds.
    std::optional<std::array<int, kMaxLevels - 1>> levelThresholds;
    // The greys two or sixteen levels show, white first; none: evenly spaced.
    std::optional<std::array<std::uint8_t, kMaxLevels>> panelGreys;
    bool autoThresholds = false;  // take autoThresholds() of the fitted picture instead
    Dither dither = Dither::None;
    Tone tone;            // black and white points, contrast, the panel's greys, ...
    bool invert = false;  // mirror the levels after the conversion, the canvas's too

    FitOptions fitOptions() const { return {frame, fit, orientation, place}; }
    // The greys the levels show, white first: the panel's four, or evenly spaced.
    std::array<std::uint8_t, kMaxLevels> levelGreys() const
    {
        if (levels != kLevelCount) return panelGreys.value_or(evenGreys(levels));
        std::array<std::uint8_t, kMaxLevels> greys{};
        std::copy(tone.greys.begin(), tone.greys.end(), greys.begin());
        return greys;
    }
};
