#pragma once
// Saving a picture as a 24-bit Windows BMP file.

#include <string>
#include <vector>

#include "common/picture.h"

// The BMP file bytes; an empty picture gives no bytes at all.
std::vector<unsigned char> bmpBytes(const Picture& picture);

// Creates or replaces `path` with bmpBytes(picture) through replaceFile, so a
// failed save leaves an existing file as it was. Throws EFCreateError when the
// file cannot be created, EWriteError when writing or closing fails.
void saveBmpFile(const std::string& path, const Picture& picture);
