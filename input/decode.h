#pragma once
// Picture decoding over the codec libraries: the format is told by the file's
// signature, never by its name; the first frame or page is taken;
// transparency is blended over white. See row_decoder.h for the rules every
// format keeps.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/picture.h"
#include "input/row_decoder.h"

class ByteSource;

// The extensions that files of the formats read here carry, in lower case
// ("dib" is a BMP, "jpe" and "jfif" are JPEG): for choosing files by name.
// Decoding never looks at them.
inline constexpr std::array<std::string_view, 11> kPictureExtensions{
    "bmp", "dib", "jpg", "jpeg", "jpe", "jfif", "png", "tif", "tiff", "gif", "webp"};

// The decoder for the picture in `source`, chosen by its signature; its size
// is checked against the limit before it returns. `name` only serves error
// messages. Throws EDecodeError ("Unsupported image format" for an unknown
// signature).
std::unique_ptr<RowDecoder> openPictureDecoder(const ByteSource& source, const std::string& name);

// Every row of `decoder` into a picture.
Picture readAllRows(RowDecoder& decoder);

// Decodes the file at `path`. Throws EInOutError (code 2) when no file exists,
// EFOpenError when it exists but cannot be read (a directory, no permission),
// EDecodeError when the content is no picture the decoders can read, is
// damaged, or is larger than kDecodeAllocationLimitMiB (the message says so).
// The result has sides of at least 1 and only opaque colours.
Picture DecodePictureFile(const std::string& path);

// Decodes picture bytes held in memory; `name` only serves the error message.
Picture decodePictureBytes(std::span<const std::uint8_t> bytes, const std::string& name);

// Which decoder reads a GIF's LZW data: our own, which hands the frame to
// giflib where the data is not plain, or giflib alone. The differential fuzz
// target and the tests set it, while no other decode runs.
enum class GifLzwChoice { Own, Giflib };
GifLzwChoice& gifLzwChoice();
