#pragma once
// The C include file: a comment naming the source, a const char array with
// width, height and 2-bit packed pixels, and a character drawing of the picture.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/grey_levels.h"
#include "output/include_format.h"
#include "output/pixel_layout.h"

// How dorvi-convert may change the file for other displays and toolchains;
// the defaults give the window's file.
struct IncludeLayout {
    IncludeLayout() = default;
    explicit IncludeLayout(const PixelLayout& layout, std::string type = "const char")
        : pixels(layout), cType(std::move(type))
    {
    }

    PixelLayout pixels;                // how the data bytes hold the pixels
    std::string cType = "const char";  // must pass isSafeCType
    // The grey each level shows, white first, for the formats that name
    // them (LVGL's palette); the four plain greys unless set.
    std::array<std::uint8_t, kMaxLevels> greys = {kPlainGreys[0], kPlainGreys[1], kPlainGreys[2],
                                                  kPlainGreys[3]};
    int lvglVersion = 9;  // the LVGL whose image descriptor --format lvgl writes: 9 or 8
};

// Whether `type` may stand before the array name: identifier words (none
// starting with a digit) and blanks, at least one word. Nothing else can
// end the declaration or start a comment or a preprocessor line.
bool isSafeCType(std::string_view type);

// `name` made a valid C identifier: characters outside [A-Za-z0-9_] become "_",
// an empty name becomes "mypicture", and a name that starts with a digit, is a
// C or C++ keyword, is a macro or type of the standard headers ("errno",
// "stdout", "NULL", "size_t"), is "main" or "std", or is reserved to the
// compiler ("__x", "_X") gets "pic_" in front.
// A name that is already a usable identifier comes back unchanged.
std::string safeArrayName(std::string_view name);

// `text` as it may stand inside a comment of C or Python: control characters
// become "?", and a blank stands between every "*" and "/" that would touch.
std::string commentSafe(std::string_view text);

// The array name for an include file chosen at `includePath`: its file-name part
// cut before the first ".", made a valid C identifier.
std::string arrayNameFor(std::string_view includePath);

// The whole file text, CR LF line ends. `arrayName` passes through safeArrayName,
// and `sourceName` is written into the first comment so that it can neither
// close that comment, open a nested one, nor break the line. A layout other
// than the window's is named in a comment line after the first; the window's
// file has none. Throws Error when the layout's C type is not safe, the layout
// is not valid, or a side does not fit the size bytes.
std::string includeText(const GreyPicture& grey, std::string_view sourceName, std::string_view arrayName,
                        const IncludeLayout& layout = {});

// Builds the text for `includePath` and writes it there; throws EInOutError.
void writeIncludeFile(const std::string& includePath, const GreyPicture& grey, std::string_view sourceName);
