#include "output/bmp_writer.h"
// A 24-bit Windows BMP file, all fields little-endian:
//   0  "BM", u32 file size, u16 0, u16 0, u32 offset of the pixels (54)
//   14 BITMAPINFOHEADER: u32 40, i32 width, i32 height (positive: the rows
//      are stored bottom-up), u16 planes 1, u16 bits 24, u32 compression 0,
//      u32 size of the pixel data, i32 x and y resolution in pixels per metre
//      (3937, 100 dpi), u32 colours used 0, u32 important colours 0
//   54 the rows, bottom row first, each pixel blue, green, red, each row
//      padded with zeros to a multiple of 4 bytes.
// 24 bits hold the grey levels 0, 85, 170 and 255 exactly.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/errors.h"
#include "common/file_io.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 54;
constexpr std::int32_t kPixelsPerMetre = 3937;

template <typename AnyPicture, typename ColourOf>
std::vector<unsigned char> bmpBytesOf(const AnyPicture& picture, ColourOf colourOf)
{
    if (picture.empty()) return {};

    const auto width = static_cast<std::size_t>(picture.width());
    const auto height = static_cast<std::size_t>(picture.height());
    const auto rowBytes = static_cast<std::size_t>(paddedRowBytes(width, 24));
    const std::size_t pixelBytes = rowBytes * height;
    // Our pictures are at most 128 x 160; anything that does not fit the
    // header's 32-bit sizes is refused rather than written wrong.
    if (pixelBytes > 0x7FFFFFFFu - kHeaderBytes) throw EWriteError();

    std::vector<unsigned char> out(kHeaderBytes + pixelBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    std::uint8_t* const p = out.data();
    putLe32(p + 2, static_cast<std::uint32_t>(out.size()));
    putLe32(p + 10, kHeaderBytes);
    putLe32(p + 14, 40);
    putLe32(p + 18, static_cast<std::uint32_t>(width));
    putLe32(p + 22, static_cast<std::uint32_t>(height));
    putLe16(p + 26, 1);
    putLe16(p + 28, 24);
    putLe32(p + 34, static_cast<std::uint32_t>(pixelBytes));
    putLe32(p + 38, kPixelsPerMetre);
    putLe32(p + 42, kPixelsPerMetre);

    unsigned char* row = out.data() + kHeaderBytes;
    for (int y = picture.height() - 1; y >= 0; --y, row += rowBytes) {
        const auto* src = picture.row(y);
        for (std::size_t x = 0; x < width; ++x) {
            const TColor colour = colourOf(src[x]);
            row[3 * x] = blueOf(colour);
            row[3 * x + 1] = greenOf(colour);
            row[3 * x + 2] = redOf(colour);
        }
    }
    return out;
}

// The bytes are built before the file is touched: a picture that cannot be
// encoded leaves an existing file as it was.
void saveBmpBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (const std::optional<WriteFailure> failure = replaceFile(path, data)) {
        if (failure->creating) throw EFCreateError(path);
        throw EWriteError();
    }
}

}  // namespace

std::vector<unsigned char> bmpBytes(const Picture& picture)
{
    return bmpBytesOf(picture, [](TColor c) { return c; });
}

std::vector<unsigned char> bmpBytes(const GreyPicture& grey, std::span<const std::uint8_t> greys)
{
    return bmpBytesOf(grey, [&greys](std::uint8_t level) { return greyColor(greys[level]); });
}

void saveBmpFile(const std::string& path, const Picture& picture)
{
    saveBmpBytes(path, bmpBytes(picture));
}

void saveBmpFile(const std::string& path, const GreyPicture& grey, std::span<const std::uint8_t> greys)
{
    saveBmpBytes(path, bmpBytes(grey, greys));
}
