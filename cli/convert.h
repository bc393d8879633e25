#pragma once
// dorvi-convert's work on files: one planned request run and its outputs
// written, an include file read back (--decode), an icon file's entries
// listed (--list).

#include <optional>
#include <span>
#include <string>

#include "job/run.h"
#include "output/pixel_layout.h"

// Converts and writes; never throws.
ConvertResult runConversion(const ConvertRequest& request);

// --decode: reads an include file back, prints its drawing when `print`,
// saves the picture as `bmp` in `greys`; never throws. The file is read in the layout it
// names, which must be `expected` when the options give one; a file that
// names none is read in `expected`, or else in the window's layout.
ConvertResult checkIncludeFile(const std::string& path, const std::optional<std::string>& bmp, bool print,
                               const std::optional<PixelLayout>& expected = std::nullopt,
                               std::span<const std::uint8_t> greys = kPlainGreys);

// The item texts of an icon file, one line each; never throws.
ConvertResult listIconEntries(const std::string& input, bool printHeader);
