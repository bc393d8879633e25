#pragma once
// Names taken from a path. The file-name part follows the last "/", "\" or ":",
// so Linux paths and Windows-style names both work.

#include <string>
#include <string_view>

// What follows the last "/", "\" or ":" (the whole path if none).
std::string fileNamePart(std::string_view path);

// The file-name part cut before its first "." ("cat.small.png" -> "cat",
// ".png" -> "", "README" -> "README").
std::string baseNameOf(std::string_view path);

// From the last "." to the end, unless a separator follows that "."; else "".
std::string extensionOf(std::string_view path);

// True when the extension, upper-cased in a..z only, is exactly ".ICO".
bool isIconPath(std::string_view path);
