#pragma once
// Tone: what a pixel's brightness becomes before the thresholds pick its
// level, and the greys the panel really shows for the four levels. Black and
// white points, gamma and contrast make one table of 256 entries, so they
// cost a look-up a pixel; the greys steer the default thresholds, the error
// that dithering carries and the colours the result is shown in.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/grey_levels.h"
#include "convert/grey.h"

// ImageMagick's -level: brightness at or below `black` becomes 0, at or
// above `white` 255, linear between, then raised to 1 / gamma (a gamma above
// 1 lightens the middle).
struct LevelRange {
    int black = 0;
    int white = 255;
    double gamma = 1.0;
    bool operator==(const LevelRange&) const = default;
};

struct Tone {
    std::optional<LevelRange> level;
    int contrast = 0;                // -100 (one flat grey) .. 100 (a threshold at the middle)
    GreyValues greys = kPlainGreys;  // white first, strictly falling
    bool linear = false;             // dithering in linear light
    int snap = 0;                    // a brightness within this of a grey takes its level, undithered
    bool operator==(const Tone&) const = default;
};

// --level first, then --contrast around the middle grey 127.5; each rounded
// half up and held to 0..255. The identity without either.
ToneTable toneTable(const Tone& tone);

// The thresholds halfway between neighbouring greys, rounded down: a
// brightness as near to the darker grey as to the lighter takes the darker.
Thresholds midpointThresholds(const GreyValues& greys);
// The same for any count of levels: greys.size() - 1 thresholds.
std::array<int, kMaxLevels - 1> midpointThresholds(std::span<const std::uint8_t> greys);

// The linear light of an sRGB value 0..255, as 0..1.
double linearLight(int srgb);
