#pragma once
// The four-level grey conversion: brightness is the integer mean of the three
// colour bytes, tested strictly against the three thresholds in turn.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/grey_levels.h"
#include "common/picture.h"
#include "input/fit.h"

// Brighter than `white` is white, else brighter than `lightGrey` light grey,
// else brighter than `darkGrey` dark grey, else black. The defaults are the
// window's start (its bars at 64, 128, 192; a bar's threshold is 255 minus
// its position).
struct Thresholds {
    int white = 191;
    int lightGrey = 127;
    int darkGrey = 63;
    bool operator==(const Thresholds&) const = default;
};

// Any count of levels (2, 4 or 16): brighter than thresholds[0] is level 0
// (white), else brighter than thresholds[1] level 1, ..., else the last
// (black); `greys` are what the levels show, white first, which dithering
// takes its error against. Four levels from Thresholds are the same levels.
struct Levels {
    int count = kLevelCount;
    std::array<int, kMaxLevels - 1> thresholds{};  // count - 1 of them
    std::array<std::uint8_t, kMaxLevels> greys{};  // count of them
    bool operator==(const Levels&) const = default;
};
Levels fourLevels(const Thresholds& thresholds, const GreyValues& greys = kPlainGreys);
// `count` levels on evenly spaced greys with evenly spaced thresholds: the
// four's are Thresholds{} (bars at 64, 128, 192), two's 127, sixteen's 239, 223, ..., 15.
Levels evenLevels(int count);

// The integer mean of the three colour bytes; the top byte is ignored.
// Inline: it runs once for every pixel of every conversion.
inline int brightnessOf(TColor c)
{
    return (redOf(c) + greenOf(c) + blueOf(c)) / 3;
}

// The grey level (an index of kGreyLevels) of a brightness; values outside
// 0..255 are taken as they are (below 0 is black, above 255 white).
std::uint8_t levelOfBrightness(int brightness, const Thresholds& thresholds);

// The level of a brightness among `levels`, as the four-level test above.
std::uint8_t levelOfBrightness(int brightness, const Levels& levels);

// The grey level (an index of kGreyLevels) of one colour.
std::uint8_t greyLevel(TColor c, const Thresholds& thresholds);

// A brightness after the tone (convert/tone.h), for every brightness.
using ToneTable = std::array<std::uint8_t, 256>;
// Every brightness as it is.
inline constexpr ToneTable kSameBrightness = [] {
    ToneTable table{};
    for (std::size_t b = 0; b < table.size(); ++b) table[b] = static_cast<std::uint8_t>(b);
    return table;
}();

// Resizes `grey` to the size of `fit` and writes every pixel's level, each
// brightness taken through `tone` first.
void quantizeToGrey(const Picture& fit, GreyPicture& grey, const Thresholds& thresholds,
                    const ToneTable& tone = kSameBrightness);
void quantizeToLevels(const Picture& fit, GreyPicture& grey, const Levels& levels,
                      const ToneTable& tone = kSameBrightness);

// `picture` on a canvas of `canvas` filled with `background`, its top-left
// corner at `at`; what falls outside the canvas is cut.
GreyPicture placedOnCanvas(const GreyPicture& picture, FitSize canvas, Offset at, std::uint8_t background);

// Mirrors the levels of a grey picture of `count` levels (white becomes
// black, light grey dark grey), for displays whose code 0 is black.
void invertLevels(GreyPicture& grey, int count = kLevelCount);
