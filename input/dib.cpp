/*
 * Turns stored bitmap rows into TColor values, with red in the low byte, and checks the channel
 * masks that some rows need. Rows of palette indices or whole-byte channels go through plain
 * functions, which unpackRow picks by bit count. Masks are to pass maskProblem before MaskedPixels
 * is built; it prepares one Channel for each mask, so that row only has to look up or scale each
 * value.
 */
#include "input/dib.h"

#include <algorithm>
#include <bit>

#include "input/row_decoder.h"

namespace dib {

Palette readPalette(std::span<const std::uint8_t> bytes, int entryBytes, TColor missing)
{
    Palette palette;
    palette.fill(missing);
    const std::size_t step = static_cast<std::size_t>(entryBytes);
    // Whole entries only: 10 bytes at 4 an entry give 2 colours, and the last 2 bytes are dropped.
    const std::size_t count = std::min<std::size_t>(bytes.size() / step, palette.size());
    for (std::size_t k = 0; k < count; ++k) palette[k] = bgr(bytes.data() + k * step);
    return palette;
}

void paletteRow(const std::uint8_t* row, int width, int bits, const Palette& palette, TColor* out)
{
    switch (bits) {
        case 8:
            for (int x = 0; x < width; ++x) out[x] = palette[row[x]];
            break;
        case 4:
            // An even x takes the high half of its byte: 0xA3 gives index 10, then 3.
            for (int x = 0; x < width; ++x) out[x] = palette[(row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 0xFu];
            break;
        case 1:
            // Pixel 10 lies in byte 1, which is shifted right by 5.
            for (int x = 0; x < width; ++x) out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1u];
            break;
        default:
            break;
    }
}

void bgrRow(const std::uint8_t* row, int width, TColor* out)
{
    for (int x = 0; x < width; ++x, row += 3) out[x] = bgr(row);
}

void bgrxRow(const std::uint8_t* row, int width, TColor* out)
{
    for (int x = 0; x < width; ++x, row += 4) out[x] = bgr(row);
}

void unpackRow(const std::uint8_t* row, int width, int bits, const Palette& palette, TColor* out)
{
    switch (bits) {
        case 32:
            bgrxRow(row, width, out);
            break;
        case 24:
            bgrRow(row, width, out);
            break;
        default:
            paletteRow(row, width, bits, palette, out);
            break;
    }
}

namespace {

// The mask must not be 0, or the shift would be by 32, which is undefined; maskProblem sorts that
// case out first. Shifted down, a single run is 2^n - 1 and shares no bit with its successor:
// 0x7C00 becomes 0x1F, and 0x1F & 0x20 is 0, while 5 & 6 is 4. A full 32-bit mask wraps to 0 and
// passes.
bool singleRun(std::uint32_t mask)
{
    const std::uint32_t low = mask >> std::countr_zero(mask);
    return (low & (low + 1)) == 0;
}

std::string hex(std::uint32_t v)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const std::uint32_t digit = (v >> shift) & 0xFu;
        // Leading zeros are skipped, but the last digit is written regardless, so 0 gives 0x0.
        if (digit != 0 || started || shift == 0) {
            s += kDigits[digit];
            started = true;
        }
    }
    return s;
}

}  // namespace

std::optional<std::string> maskProblem(const Masks& masks, int bits)
{
    struct Named {
        const char* name;
        std::uint32_t mask;
        bool optional;
    };
    const Named all[] = {{"red", masks.red, false},
                         {"green", masks.green, false},
                         {"blue", masks.blue, false},
                         {"alpha", masks.alpha, true}};
    // Shifting a 32-bit value by 32 is undefined, so that width has its own case; 16 bits give
    // 0xFFFF.
    const std::uint32_t inside = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    std::uint32_t seen = 0;
    for (const Named& m : all) {
        if (m.mask == 0) {
            if (m.optional) continue;  // no alpha: every pixel opaque
            return std::string("the ") + m.name + " mask is 0";
        }
        if ((m.mask & ~inside) != 0)
            return std::string("the ") + m.name + " mask " + hex(m.mask) + " reaches outside the " +
                   std::to_string(bits) + "-bit pixel";
        if (!singleRun(m.mask))
            return std::string("the ") + m.name + " mask " + hex(m.mask) + " is not one run of bits";
        if ((seen & m.mask) != 0)
            return std::string("the ") + m.name + " mask " + hex(m.mask) + " overlaps another mask";
        seen |= m.mask;
    }
    return std::nullopt;
}

MaskedPixels::Channel::Channel(std::uint32_t channelMask) : mask(channelMask)
{
    // A mask of 0 leaves max at 0 and the table empty, and a call would then divide by zero; row
    // therefore asks alpha_ only when hasAlpha_ is set.
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    max = mask >> shift;
    if (max <= 0xFFFFu) {
        table.resize(std::size_t{max} + 1);
        // max is odd (2^n - 1), so v x 255 / max is never exactly halfway.
        for (std::uint32_t v = 0; v <= max; ++v)
            table[v] = static_cast<std::uint8_t>((std::uint64_t{v} * 510 + max) / (2 * std::uint64_t{max}));
    }
}

std::uint32_t MaskedPixels::Channel::operator()(std::uint32_t pixel) const
{
    const std::uint32_t v = (pixel & mask) >> shift;
    if (!table.empty()) return table[v];
    // The same formula as the table's, adding one half before the division truncates: 16 of 31
    // would give 8191 / 62 = 132, from 131.6. It needs 64 bits, as v x 510 can overflow 32 in a
    // wide channel.
    return static_cast<std::uint32_t>((std::uint64_t{v} * 510 + max) / (2 * std::uint64_t{max}));
}

MaskedPixels::MaskedPixels(const Masks& masks, int bits)
    : red_(masks.red),
      green_(masks.green),
      blue_(masks.blue),
      alpha_(masks.alpha),
      hasAlpha_(masks.alpha != 0),
      bytesPerPixel_(bits / 8)
{
}

void MaskedPixels::row(const std::uint8_t* row, int width, TColor* out) const
{
    for (int x = 0; x < width; ++x, row += bytesPerPixel_) {
        const std::uint32_t pixel = bytesPerPixel_ == 4 ? le32(row) : le16(row);
        const std::uint32_t r = red_(pixel);
        const std::uint32_t g = green_(pixel);
        const std::uint32_t b = blue_(pixel);
        out[x] = hasAlpha_ ? rgbaOverWhite(r, g, b, alpha_(pixel)) : r | g << 8 | b << 16;
    }
}

}  // namespace dib
