#pragma once
// TIFF files for the tests, written by libtiff into memory, in the layouts a
// reader meets: strips or tiles, every common compression, 1 to 16 bits a
// sample, grey, palette, RGB, CMYK and YCbCr, alpha of each kind, one plane
// or one plane a sample, either byte order, an orientation tag.
//
// How the picture's samples become the file's (documented, as tests write
// expected values from it): a sample of b bits is the 16-bit sample shifted
// right by 16 - b. Grey layouts take the red channel. Associated alpha
// premultiplies the 16-bit colour, round(c a / 65535), before the shift.
// Palette layouts use the picture's distinct colours (8-bit) in order of first
// appearance when they fit, else a fixed table (3-3-2 bits of red, green and
// blue for 8 bits); entries are written as c * 257. CMYK takes K = 255 - max(R, G, B)
// and C = round((max - R) 255 / max) (likewise M, Y). YCbCr without JPEG
// is converted with the standard coefficients (0.299, 0.587, 0.114, full range)
// and subsampled by averaging each block.
//
// libtiff writes its directory after the pixel data; by default the writer
// moves it to the front (as cameras and many programs write), so a file cut
// anywhere keeps its header and loses pixel rows.

#include <cstdint>

#include "support/test_image.h"

namespace testpics {

// libtiff's Compression tag values.
enum class TiffCompression : std::uint16_t {
    None = 1,
    CcittRle = 2,
    CcittFax3 = 3,
    CcittFax4 = 4,
    Lzw = 5,
    Jpeg = 7,
    Deflate = 8,
    PackBits = 32773,
    Lzma = 34925,
    Zstd = 50000,
    Webp = 50001,
};

// The PhotometricInterpretation tag values.
enum class TiffPhotometric : std::uint16_t {
    MinIsWhite = 0,
    MinIsBlack = 1,
    Rgb = 2,
    Palette = 3,
    Separated = 5,  // CMYK
    YCbCr = 6,
};

// The ExtraSamples tag, when the picture's alpha is written.
enum class TiffAlpha { None, Associated, Unassociated, Unspecified };

struct TiffLayout {
    TiffCompression compression = TiffCompression::None;
    TiffPhotometric photometric = TiffPhotometric::Rgb;
    int bitsPerSample = 8;
    TiffAlpha alpha = TiffAlpha::None;
    bool planar = false;  // one plane a sample (PlanarConfiguration 2)
    // Tiles when both are set (multiples of 16); strips otherwise.
    int tileWidth = 0;
    int tileHeight = 0;
    // 0: libtiff's default, about 8 KiB a strip. Rounded down to whole blocks
    // for JPEG (8 rows) and subsampled YCbCr (times the subsampling).
    int rowsPerStrip = 0;
    int orientation = 1;  // the Orientation tag, 1 to 8
    bool bigEndian = false;
    bool lsbFirst = false;     // FillOrder 2: bits of a byte from the lowest
    bool predictor = false;    // horizontal differencing (LZW, Deflate, ...)
    int ycbcrSubsampling = 2;  // YCbCr: horizontal = vertical subsampling, 1 or 2
    int jpegQuality = 90;
    bool directoryFirst = true;  // move the directory in front of the pixel data
};

// The picture as a one-page TIFF file. Throws std::runtime_error with
// libtiff's message when libtiff refuses the layout.
Bytes tiffFile(const TestImage& image, const TiffLayout& layout = {});

}  // namespace testpics
