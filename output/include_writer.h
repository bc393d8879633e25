#pragma once
// The C include file: a comment naming the source, a const char array with
// width, height and 2-bit packed pixels, and a character drawing of the picture.

#include <string>
#include <string_view>

#include "common/picture.h"

// The array name for an include file chosen at `includePath`: its file-name part
// cut before the first ".", made a valid C identifier.
std::string arrayNameFor(std::string_view includePath);

// The whole file text, CR LF line ends.
std::string includeText(const Picture& grey, std::string_view sourceName, std::string_view arrayName);

// Builds the text for `includePath` and writes it there; throws EInOutError.
void writeIncludeFile(const std::string& includePath, const Picture& grey, std::string_view sourceName);
