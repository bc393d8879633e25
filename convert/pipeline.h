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
#include "convert/picture_settings.h"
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
Picture loadFittedPicture(const std::string& path, std::optional<int> entry, const FitOptions& options);

// Reads an icon file as the window does, answering its beeps with the errors
// above.
void readIconFile(IconReader& reader, const std::string& path);

// The entry of a read icon file that `entry` names (the last when none);
// throws Error for one the file does not have.
int iconEntryIndex(const IconReader& reader, std::optional<int> entry);

// The grey picture and the levels that made it: their thresholds (the fitted
// picture's own when the settings ask for them) and greys.
struct GreyResult {
    GreyPicture grey;
    Levels levels;
    std::optional<Offset> placed;  // on a canvas: where the picture's top-left corner stands
};

// The grey conversion of a fitted picture by `settings`: thresholds (or the
// picture's own), dither, the canvas, inversion. The web page keeps the fitted picture
// and calls this for each move of a threshold.
GreyResult convertFitted(const Picture& fitted, const PictureSettings& settings);

// loadFittedPicture of `settings.entry` into `settings.frame`, then
// convertFitted.
GreyResult convertPictureFile(const std::string& path, const PictureSettings& settings);
