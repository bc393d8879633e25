#pragma once
// Saving a picture as a 24-bit Windows BMP file.

#include <span>
#include <string>
#include <vector>

#include "common/grey_levels.h"
#include "common/picture.h"

// The BMP file bytes; an empty picture gives no bytes at all. A grey
// picture's levels are written in their grey values, the plain ones or the
// panel's.
std::vector<unsigned char> bmpBytes(const Picture& picture);
std::vector<unsigned char> bmpBytes(const GreyPicture& grey,
                                    std::span<const std::uint8_t> greys = kPlainGreys);

// Creates or replaces `path` with bmpBytes(picture) through replaceFile, so a
// failed save leaves an existing file as it was. Throws EFCreateError when the
// file cannot be created, EWriteError when writing or closing fails.
void saveBmpFile(const std::string& path, const Picture& picture);
void saveBmpFile(const std::string& path, const GreyPicture& grey,
                 std::span<const std::uint8_t> greys = kPlainGreys);
