#pragma once
// Dithering onto the four grey levels. The thresholds stay the quantiser:
// error diffusion adds the error carried from earlier pixels to a pixel's
// brightness before the thresholds pick its level, and ordered dithering adds
// the matrix's offset. Integer arithmetic only, so the result is the same on
// every machine.

#include <optional>
#include <string_view>

#include "common/picture.h"
#include "convert/grey.h"
#include "convert/tone.h"

enum class Dither { None, FloydSteinberg, Atkinson, Bayer4, Bayer8 };

struct DitherName {
    Dither method;
    std::string_view name;  // as --dither spells it
};
inline constexpr DitherName kDitherNames[] = {{Dither::None, "none"},
                                              {Dither::FloydSteinberg, "floyd-steinberg"},
                                              {Dither::Atkinson, "atkinson"},
                                              {Dither::Bayer4, "bayer4"},
                                              {Dither::Bayer8, "bayer8"}};

// The method a name of kDitherNames means, if any.
std::optional<Dither> ditherByName(std::string_view name);

// Resizes `grey` to the size of `fit` and writes every pixel's grey level. Dither::None is quantizeToGrey.
//
// Error diffusion walks the rows top to bottom, each left to right, not in
// serpentine order: the result of a pixel then depends only on pixels above
// it and to its left, which makes small cases easy to work out by hand and
// keeps the carried errors in the order a reader of the picture expects.
// The error is the difference between the pixel's brightness (with what was
// carried to it, held to 0..255 so that crossed thresholds cannot let it grow
// without bound) and the grey value of the chosen level (0, 85, 170, 255).
// Floyd-Steinberg carries 7/16 right, 3/16 down-left, 5/16 down, 1/16
// down-right; Atkinson 1/8 to each of right, two right, down-left, down,
// down-right and two down (only 6/8 of the error, as Atkinson's method does).
// Carried errors are summed in sixteenths (eighths) and rounded half up once,
// when the pixel is reached; error that would fall off the picture is lost.
//
// Ordered dithering adds to each brightness
// 85 * (2 M + 1 - n*n) / (2 n*n), truncated toward 0, where M is the
// Bayer matrix entry (0 .. n*n-1) at (x mod n, y mod n): offsets symmetric
// around 0 that span one level step.
//
// The tone (convert/tone.h) changes each brightness by its table first. The
// error is taken against its greys, in linear light with `linear`; ordered
// dithering then spans the step between the two greys a value lies between.
// With `snap`, a pixel whose toned brightness lies within snap of a grey
// takes that grey's level and passes on no error (what was carried to it is
// dropped): flat fills and lines stay clean.
void ditherToGrey(const Picture& fit, GreyPicture& grey, const Thresholds& thresholds, Dither method,
                  const Tone& tone = {});
// The same onto any count of levels: their thresholds and greys stand for
// the thresholds and tone.greys above, and the offsets of ordered dithering
// span one step of evenly spaced greys (255 / (count - 1)).
void ditherToLevels(const Picture& fit, GreyPicture& grey, const Levels& levels, Dither method,
                    const Tone& tone = {});
