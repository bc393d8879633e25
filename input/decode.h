#pragma once
// Picture decoding over Qt's image reader: the format is told by content,
// the first frame or page is taken, transparency is blended over white.

#include <cstdint>
#include <span>
#include <string>

#include "common/picture.h"

// Largest decoded picture we accept, in MiB (about 128 megapixels at 4 bytes):
// a huge or hostile picture fails with a clear message instead of exhausting memory.
inline constexpr int kDecodeAllocationLimitMiB = 512;

// Decodes the file at `path`. Throws EInOutError (code 2) when no file exists,
// EFOpenError when it exists but cannot be read (a directory, no permission),
// EDecodeError when the content is no picture the decoder can read, or one
// larger than kDecodeAllocationLimitMiB (the message says so). The result has
// sides of at least 1 and only opaque colours.
Picture DecodePictureFile(const std::string& path);

// The file at `path` decoded and fitted into the frame: the same pixels and the
// same errors as FitPicture over DecodePictureFile(path), without a full-size
// Picture: the decoder's own buffer is the only full-size copy, and only the
// rows the draw takes from are converted.
Picture decodeFittedPictureFile(const std::string& path);

// Decodes picture bytes held in memory; `name` only serves the error message.
Picture decodePictureBytes(std::span<const std::uint8_t> bytes, const std::string& name);
