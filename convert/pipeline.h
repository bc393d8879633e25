#pragma once
// The one road from a file to the grey picture, as the window takes it:
// an icon file (by its extension) gives one entry, any other file is decoded;
// the picture is fitted into the frame and converted to four levels. The
// command line, the benchmarks and the tests all call this; the window keeps
// its own step-by-step state and is held against it by a test.

#include <optional>
#include <string>

#include "common/grey_levels.h"
#include "common/picture.h"
#include "convert/dither.h"
#include "convert/grey.h"
#include "input/fit.h"

class IconReader;

// The fitted picture of `path`: for an icon file its entry `entry` (the last
// when none is given), else the decoded picture, pulling only the rows the
// fitting draw takes. Throws the core's errors; an icon file that the window
// refuses with a beep throws Error("file too large for an icon file") or
// Error("icon file has no entries"), and an entry that does not exist says so.
// `frame` is the window's unless dorvi-convert --frame names another.
Picture loadFittedPicture(const std::string& path, std::optional<int> entry = std::nullopt,
                          FitSize frame = kWindowFrame);

// Reads an icon file as the window does, answering its beeps with the errors
// above.
void readIconFile(IconReader& reader, const std::string& path);

// loadFittedPicture, then the grey conversion.
GreyPicture convertPictureFile(const std::string& path, std::optional<int> entry,
                               const Thresholds& thresholds);

// What dorvi-convert may change in the conversion; the defaults are the window's.
struct GreySettings {
    Thresholds thresholds;
    bool autoThresholds = false;  // take autoThresholds() of the fitted picture instead
    Dither dither = Dither::None;
    bool invert = false;  // mirror the levels after the conversion
    FitSize frame = kWindowFrame;
};

// loadFittedPicture into `settings.frame`, then the grey conversion by
// `settings`; the thresholds it took are stored in `used` when given.
GreyPicture convertPictureFile(const std::string& path, std::optional<int> entry,
                               const GreySettings& settings, Thresholds* used);
