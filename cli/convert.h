#pragma once
// One input through the window's pipeline: decode (or read the icon and decode
// its entry), fit into the frame, convert to grey, write the outputs.

#include <optional>
#include <string>

#include "common/picture.h"
#include "convert/conversion_settings.h"
#include "output/include_format.h"
#include "output/pixel_layout.h"

struct ConvertRequest {
    std::string input;
    std::string outputPath;  // "-" is standard output
    std::string arrayName;   // from outputPath, or from BaseName.inc for "-"
    std::optional<std::string> bmpPath;
    ConversionSettings settings;
    bool print = false;
    bool printHeader = false;    // name the input above its drawing (several inputs)
    bool severalInputs = false;  // name the input before the thresholds --auto-thresholds took
};

// What one input produced; printed by the caller in input order, so output of
// parallel conversions never interleaves.
struct ConvertResult {
    bool ok = true;
    std::string out;  // for standard output
    std::string err;  // for standard error, complete lines
};

// Converts and writes; never throws.
ConvertResult runConversion(const ConvertRequest& request);

// --decode: reads an include file back, prints its drawing when `print`,
// saves the picture as `bmp`; never throws. The file is read in the layout it
// names, which must be `expected` when the options give one; a file that
// names none is read in `expected`, or else in the window's layout.
ConvertResult checkIncludeFile(const std::string& path, const std::optional<std::string>& bmp, bool print,
                               const std::optional<PixelLayout>& expected = std::nullopt);

// The item texts of an icon file, one line each; never throws.
ConvertResult listIconEntries(const std::string& input, bool printHeader);

// `text` with control characters written as \n, \r, \t or \xHH, so that a
// file name cannot split or forge a line of the messages.
std::string escapeControls(const std::string& text);

// "dorvi-convert: PATH: MESSAGE." with the window's full-stop rule and
// control characters escaped.
std::string errorLine(const std::string& path, const std::string& message);
