#pragma once
// Device-independent bitmap rows, shared by the BMP decoder and the icon
// reader's bitmap entries: both store the same rows behind different headers.
//
// Row layout (little-endian):
//   - every stored row is padded to a multiple of 4 bytes (paddedRowBytes,
//     common/bytes.h);
//   - 1, 4 and 8 bits: palette indices packed 8, 2 and 1 to a byte, the most
//     significant bits holding the leftmost pixel;
//   - 24 bits: blue, green, red (BGR order, not RGB);
//   - 32 bits: blue, green, red and a fourth byte, unused unless a format
//     says it is alpha;
//   - 16 and 32 bits through channel masks: one little-endian 16- or 32-bit
//     value a pixel, each channel a run of set bits in its mask.
// Palette entries: blue, green, red, then one unused byte; the OS/2 core
// header's entries have no fourth byte.
//
// Nothing here reads a file or checks a size: callers hand in rows they have
// already bounded.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/color.h"

namespace dib {

// A palette always holds 256 colours, so that no 8-bit index can fall outside it;
// entries the file does not give hold the caller's fill colour.
using Palette = std::array<TColor, 256>;

// Bytes the pixels of one row fill, without the padding.
constexpr std::uint64_t usedRowBytes(std::uint64_t width, unsigned bits)
{
    return (width * bits + 7) / 8;
}

// The colour of the bytes blue, green, red at `p`.
inline TColor bgr(const std::uint8_t* p)
{
    return static_cast<TColor>(p[0]) << 16 | static_cast<TColor>(p[1]) << 8 | p[2];
}

// The entries in `bytes`, `entryBytes` (3 or 4) each, at most 256; every
// entry past them is `missing`.
Palette readPalette(std::span<const std::uint8_t> bytes, int entryBytes, TColor missing);

// One row of `width` palette indices of 1, 4 or 8 bits as colours.
void paletteRow(const std::uint8_t* row, int width, int bits, const Palette& palette, TColor* out);
// One row of 24-bit BGR pixels.
void bgrRow(const std::uint8_t* row, int width, TColor* out);
// One row of 32-bit BGRX pixels, the fourth byte ignored.
void bgrxRow(const std::uint8_t* row, int width, TColor* out);
// Any of the layouts above by bit count (1, 4, 8, 24, 32): the rows an icon
// entry holds. Other bit counts leave `out` alone.
void unpackRow(const std::uint8_t* row, int width, int bits, const Palette& palette, TColor* out);

struct Masks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    std::uint32_t alpha = 0;  // 0: no alpha, every pixel opaque
};

// What is wrong with `masks` for pixels of `bits` (16 or 32), or nothing:
// a colour mask must be a single run of bits inside the pixel, and no two
// masks may share a bit.
std::optional<std::string> maskProblem(const Masks& masks, int bits);

// Pixels of 16 or 32 bits through channel masks that passed maskProblem. A
// channel whose value v has maximum m (the mask shifted down) becomes
// round(v x 255 / m), whatever its width: 5-bit 31 and 6-bit 63 are 255, a
// 10-bit channel is rounded down to 8 bits. With an alpha mask the colour is
// laid over white.
class MaskedPixels {
public:
    MaskedPixels(const Masks& masks, int bits);
    void row(const std::uint8_t* row, int width, TColor* out) const;

private:
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        std::uint32_t max = 0;
        // round(v x 255 / max) for every v, for channels of up to 16 bits;
        // wider ones are computed a pixel at a time.
        std::vector<std::uint8_t> table;

        explicit Channel(std::uint32_t channelMask);
        std::uint32_t operator()(std::uint32_t pixel) const;
    };

    Channel red_;
    Channel green_;
    Channel blue_;
    Channel alpha_;
    bool hasAlpha_;
    int bytesPerPixel_;
};

}  // namespace dib
