// The BMP decoder: hand-built files of every header kind and depth with their
// pixels written out, damaged and absurd files, and the fitted path (skipRows)
// against reading every row, over files from the test writer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "common/errors.h"
#include "input/bmp_header.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "support/bmp_file.h"
#include "support/bytes.h"
#include "support/case_names.h"
#include "support/decode_paths.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testpics::BmpCompression;
using testpics::BmpHeader;
using testpics::BmpLayout;
using testpics::BmpMasks;
using testpics::Bytes;
using testpics::concat;
using testpics::errorOnEveryPath;
using testpics::expectFittedPathAgrees;
using testpics::firstBytes;
using testpics::fittedPath;
using testpics::fullPath;
using testpics::Outcome;
using testpics::putLe16;
using testpics::putLe32;
using testpics::TestImage;

// The expected error texts below spell this name out, as in "Cannot read picture file test.bmp:
// ...", so changing it here alone makes those comparisons fail.
constexpr char kName[] = "test.bmp";
// Besides plain white pixels, this is the result expected for a palette index with no entry and
// for a pixel whose alpha is 0, since alpha is laid over white.
constexpr TColor W = kWhite;

// ---- Hand-built files -------------------------------------------------------

Bytes le16(std::initializer_list<std::uint32_t> values)
{
    Bytes b;
    for (const std::uint32_t v : values) putLe16(b, v);
    return b;
}

Bytes le32(std::initializer_list<std::uint32_t> values)
{
    Bytes b;
    for (const std::uint32_t v : values) putLe32(b, v);
    return b;
}

// Palette entries written so that each decodes to the TColor given: 0x00112233
// is stored blue 0x11, green 0x22, red 0x33. Padded with black to `count`.
Bytes palette(std::initializer_list<TColor> colours, std::size_t count = 0, int entryBytes = 4)
{
    Bytes b;
    std::size_t n = 0;
    for (const TColor c : colours) {
        // A TColor holds blue in bits 16 to 23, green in bits 8 to 15 and red in the low byte,
        // while the file stores blue first. Writing the bytes from high to low therefore gives the
        // stored order.
        b.insert(b.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c)});
        // Entries behind a 12-byte core header have 3 bytes; the longer headers use 4, the last of
        // them unused. A wrong size here would shift every entry after the first.
        if (entryBytes == 4) b.push_back(0);
        ++n;
    }
    // Taking the larger of the two counts means `count` can only pad, never cut. palette({P0, P1},
    // 0, 3) gives 6 bytes, palette({}, 256) gives 1024 zero bytes: 256 black entries.
    b.resize(std::max(n, count) * static_cast<std::size_t>(entryBytes), 0);
    return b;
}

// The defaults describe a 1 x 1 picture at 24 bits, uncompressed, behind a 40-byte header, so a
// case names only what it changes. Designated initialisers must follow the order of the fields.
// Width and height are signed because negative values carry meaning: a negative height is a
// top-down picture, a negative width an error.
struct Info {
    std::uint32_t size = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha: inside V2 and later headers
};

// Writes just as many fields as a header of `i.size` bytes has room for, then pads with zeros to
// that size. Sizes used here are 12, 16, 40, 52, 56, 64, 108 and 124; the decoder tells the header
// kinds apart by this number alone.
Bytes infoHeader(const Info& i)
{
    Bytes b;
    putLe32(b, i.size);
    // The core header keeps width and height in 16 bits and has no compression or colour count, so
    // those members of `i` are dropped: 4 + 2 + 2 + 2 + 2 = 12 bytes.
    if (i.size == 12) {
        putLe16(b, static_cast<std::uint32_t>(i.width));
        putLe16(b, static_cast<std::uint32_t>(i.height));
        putLe16(b, 1);
        putLe16(b, i.bits);
        return b;
    }
    putLe32(b, static_cast<std::uint32_t>(i.width));
    putLe32(b, static_cast<std::uint32_t>(i.height));
    putLe16(b, 1);
    putLe16(b, i.bits);
    // A 16-byte header ends after the bit count (4 + 4 + 4 + 2 + 2), so it can't say how many
    // colours are used. That is why its 4-bit fixture must supply all 16 palette entries.
    if (i.size >= 40) {
        putLe32(b, i.compression);
        // The compression ends at byte 20. The 12 zero bytes up to 32 stand for the image size and
        // the two resolutions, which puts the colour count at its fixed place, byte 32 of the
        // header.
        b.resize(32, 0);
        putLe32(b, i.coloursUsed);
        putLe32(b, 0);
    }
    // The masks start at byte 40. A 52-byte header has room for three (40 + 12), one of 56 bytes
    // or more for alpha too. The 64-byte OS/2 header is longer than 52 but holds other fields
    // there, so it gets zeros instead.
    if (i.size >= 52 && i.size != 64) {
        for (std::size_t k = 0; k < (i.size >= 56 ? 4u : 3u); ++k) putLe32(b, i.masks[k]);
    }
    b.resize(i.size, 0);
    return b;
}

// File header, info header, `between` (masks after the header, palette, gap),
// pixel data; the pixel data offset points at `pixels` unless given.
Bytes bmp(const Info& info, const Bytes& between, const Bytes& pixels,
          std::optional<std::uint32_t> offset = {})
{
    const Bytes header = infoHeader(info);
    // 14 is the length of the file header written below. For a 2 x 2 picture at 24 bits the pixels
    // start at 14 + 40 + 0 = 54, and with their 16 bytes the file is 70 bytes long; several
    // expected error texts contain these sums.
    const auto at = static_cast<std::uint32_t>(14 + header.size() + between.size());
    Bytes b = {'B', 'M'};
    putLe32(b, static_cast<std::uint32_t>(at + pixels.size()));
    putLe32(b, 0);
    // An explicit offset changes this field only and moves no bytes, which lets a case point into
    // the palette while the pixels stay where they are.
    putLe32(b, offset.value_or(at));
    return concat({b, header, between, pixels});
}

// The three channels of each colour differ, and so do the four colours, so a swapped channel or a
// wrong index can't give the expected value by chance.
constexpr TColor P0 = 0x00112233;
constexpr TColor P1 = 0x00445566;
constexpr TColor P2 = 0x00778899;
constexpr TColor P3 = 0x00AABBCC;

// One valid file with the size and pixels it must decode to. `pixels` holds width x height values,
// row after row, whichever way up the file stores them.
struct Fixture {
    const char* name;
    Bytes file;
    int width;
    int height;
    std::vector<TColor> pixels;  // top row first
};

// Without a printer of its own, GoogleTest shows a struct parameter as a dump of its bytes, which
// says nothing about the case that failed.
PRINT_CASE_BY_NAME(Fixture);

// Where alpha is involved, each channel is v x a + 255 x (1 - a). The 4-4-4-4 pixel 0x8F00 has
// alpha 8/15 and red 15/15: red stays 255, while green and blue become 255 x 7/15 = 119 = 0x77,
// hence 0x007777FF. A pixel of alpha 0 is white whatever its colour: 0x0F00 gives white, not red.
std::vector<Fixture> fixtures()
{
    // Two pixels take 6 bytes, and stored rows are padded to a multiple of 4, so each has 2 zero
    // bytes behind it. The same bytes serve the bottom-up, top-down and core cases; only the order
    // of the expected rows changes.
    const Bytes rows24 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0,   // stored first
                          0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0, 0};  // stored second
    // Two pixels of one colour that differ in the fourth byte only. Ignored, it gives 0x00102030
    // twice. Read as alpha, 0x00 gives white and 0x80 gives blue (16 x 128 + 255 x 127) / 255 =
    // 135 = 0x87, and likewise green 0x8F and red 0x97.
    const Bytes bgra = {0x10, 0x20, 0x30, 0x00, 0x10, 0x20, 0x30, 0x80};
    // Index k decodes to Pk, so expected rows can be read off the streams. In the first RLE8 case
    // the run of 3 ends at x = 3; delta (1, 1) moves to x = 4 one row up. Pixels 3 and 4 of the
    // bottom row and 0 to 3 of the middle row are thus never written and show P0. Absolute data
    // are padded to an even byte count: 3 indices take 3 bytes plus 1 in RLE8, and 5 indices also
    // take 3 plus 1 in RLE4.
    const Bytes pal4 = palette({P0, P1, P2, P3});
    // Entry k has only red set, to k, so the decoded pixel equals its index: 128 gives 0x00000080.
    // The last index, 255, has its own entry only if a colour count of 0 is taken as 256.
    const Bytes red256 = [] {
        Bytes p;
        for (int k = 0; k < 256; ++k) p.insert(p.end(), {0, 0, static_cast<std::uint8_t>(k), 0});
        return p;
    }();
    // Packs red into bits 20 to 29, green into 10 to 19 and blue into 0 to 9, matching the masks
    // of the 10-10-10 case. There 512 x 255 / 1023 = 127.6 rounds up to 0x80, 511 gives 127.4 and
    // rounds down to 0x7F, and 384 gives 95.7, so 0x60. Dropping the low two bits would give 0x7F
    // for 511 as well, but 0x80 for 512 too, so neither shows the rounding; blue 384 would stay
    // 0x60.
    const auto bits1010 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return r << 20 | g << 10 | b;
    };
    // clang-format off
    return {
        {"Info, 24 bits, bottom-up, rows padded to 4 bytes",
         bmp({.width = 2, .height = 2}, {}, rows24), 2, 2,
         {0x00111213, 0x00212223,
          0x00010203, 0x00040506}},
        {"Info, 24 bits, negative height: top-down",
         bmp({.width = 2, .height = -2}, {}, rows24), 2, 2,
         {0x00010203, 0x00040506,
          0x00111213, 0x00212223}},
        {"OS/2 core, 24 bits",
         bmp({.size = 12, .width = 2, .height = 2}, {}, rows24), 2, 2,
         {0x00111213, 0x00212223,
          0x00010203, 0x00040506}},
        {"OS/2 core, 1 bit: 2 palette entries of 3 bytes",
         bmp({.size = 12, .width = 3, .height = 1, .bits = 1}, palette({P0, P1}, 0, 3), {0xA0, 0, 0, 0}),
         3, 1,
         {P1, P0, P1}},
        {"OS/2 2.x short header, 4 bits: always 16 palette entries",
         bmp({.size = 16, .width = 3, .height = 1, .bits = 4}, palette({P0, P1, P2, P3}, 16),
             {0x31, 0x20, 0, 0}),
         3, 1, {P3, P1, P2}},
        {"OS/2 2.x 64-byte header, 8 bits, 4 colours used",
         bmp({.size = 64, .width = 4, .height = 1, .bits = 8, .coloursUsed = 4}, pal4,
             {3, 2, 1, 0}),
         4, 1, {P3, P2, P1, P0}},
        {"Info, 1 bit, width 9: bit 7 is the left pixel, rows across two bytes",
         bmp({.width = 9, .height = 1, .bits = 1, .coloursUsed = 2}, palette({P0, P1}), {0x80, 0x80, 0, 0}),
         9, 1,
         {P1, P0, P0, P0, P0, P0, P0, P0, P1}},
        {"Info, 4 bits, odd width: high nibble first",
         bmp({.width = 3, .height = 1, .bits = 4, .coloursUsed = 4}, pal4, {0x12, 0x30, 0, 0}),
         3, 1, {P1, P2, P3}},
        {"Info, 8 bits: indices past the colours used are white",
         bmp({.width = 4, .height = 1, .bits = 8, .coloursUsed = 2}, palette({P0, P1}), {0, 1, 2, 255}), 4, 1,
         {P0, P1, W, W}},
        {"Info, 8 bits: 0 colours used means 256",
         bmp({.width = 4, .height = 1, .bits = 8}, red256, {0, 1, 128, 255}), 4, 1,
         {0x00000000, 0x00000001, 0x00000080, 0x000000FF}},
        {"Info, 16 bits BI_RGB: 5-5-5, white 31 is 255, top bit unused",
         bmp({.width = 4, .height = 1, .bits = 16}, {}, le16({0x7FFF, 0x4210, 0x7C00, 0x8000})), 4, 1,
         {W, 0x00848484, 0x000000FF, 0x00000000}},
        {"Info, BI_BITFIELDS 5-6-5, masks after the header, white 63 is 255",
         bmp({.width = 4, .height = 1, .bits = 16, .compression = 3}, le32({0xF800, 0x07E0, 0x001F}),
             le16({0xFFFF, 0x8410, 0xF800, 0x07E0})),
         4, 1, {W, 0x00848284, 0x000000FF, 0x0000FF00}},
        {"V2 header, BI_BITFIELDS 5-5-5, masks inside the header",
         bmp({.size = 52, .width = 2, .height = 1, .bits = 16, .compression = 3,
              .masks = {0x7C00, 0x03E0, 0x001F, 0}},
             {}, le16({0x7FFF, 0x0001})),
         2, 1, {W, 0x00080000}},
        {"V3 header, BI_BITFIELDS 4-4-4-4: alpha laid over white",
         bmp({.size = 56, .width = 4, .height = 1, .bits = 16, .compression = 3,
              .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}},
             {}, le16({0xFFFF, 0x0F00, 0x8F00, 0xF123})),
         4, 1, {W, W, 0x007777FF, 0x00332211}},
        {"V4 header, 32 bits BI_BITFIELDS with an alpha mask",
         bmp({.size = 108, .width = 3, .height = 1, .bits = 32, .compression = 3,
              .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
             {}, {0x10, 0x20, 0x30, 0x80, 0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30, 0x00}),
         3, 1, {0x00878F97, 0x00102030, W}},
        {"V4 header, BI_BITFIELDS 1-5-5-5: one alpha bit",
         bmp({.size = 108, .width = 2, .height = 1, .bits = 16, .compression = 3,
              .masks = {0x7C00, 0x03E0, 0x001F, 0x8000}},
             {}, le16({0x7FFF, 0xFC00})),
         2, 1, {W, 0x000000FF}},
        {"Info, BI_BITFIELDS 10-10-10: channels rounded to 8 bits",
         bmp({.width = 3, .height = 1, .bits = 32, .compression = 3}, le32({0x3FF00000, 0x000FFC00, 0x3FF}),
             le32({bits1010(1023, 512, 1), bits1010(513, 511, 384), 0})),
         3, 1, {0x000080FF, 0x00607F80, 0x00000000}},
        {"Info, 32 bits BI_RGB: the fourth byte is ignored",
         bmp({.width = 2, .height = 1, .bits = 32}, {}, bgra), 2, 1, {0x00102030, 0x00102030}},
        {"V5 header, 32 bits BI_RGB, alpha mask 0xFF000000: the fourth byte is alpha",
         bmp({.size = 124, .width = 2, .height = 1, .bits = 32,
              .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
             {}, bgra),
         2, 1, {W, 0x00878F97}},
        {"V5 header, 32 bits BI_RGB, alpha mask 0: opaque",
         bmp({.size = 124, .width = 2, .height = 1, .bits = 32, .masks = {0xFF0000, 0xFF00, 0xFF, 0}},
             {}, bgra),
         2, 1, {0x00102030, 0x00102030}},
        {"Info, 24 bits, pixel data offset past a gap",
         bmp({.width = 1, .height = 1}, Bytes(6, 0xEE), {0x01, 0x02, 0x03, 0}), 1, 1, {0x00010203}},
        // Stored rows: run of 3, delta (1, 1); index 2, end of line; absolute 3, 2, 1 (padded),
        // run of 2; end of bitmap.
        {"RLE8: runs, delta, end of line, absolute mode; skipped pixels are index 0",
         bmp({.width = 5, .height = 3, .bits = 8, .compression = 1, .coloursUsed = 4}, pal4,
             {3, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 3, 3, 2, 1, 0, 2, 3, 0, 1}),
         5, 3,
         {P3, P2, P1, P3, P3,
          P0, P0, P0, P0, P2,
          P1, P1, P1, P0, P0}},
        // Stored rows: run of 5 alternating 1, 2; end of line; delta (2, 0), absolute 3, 2, 1; end.
        {"RLE4: runs alternate two nibbles, delta, odd absolute count",
         bmp({.width = 5, .height = 2, .bits = 4, .compression = 2, .coloursUsed = 4}, pal4,
             {5, 0x12, 0, 0, 0, 2, 2, 0, 0, 3, 0x32, 0x10, 0, 1}),
         5, 2,
         {P0, P0, P3, P2, P1,
          P1, P2, P1, P2, P1}},
        {"RLE8, negative height: the first stored row is the top one",
         bmp({.width = 2, .height = -2, .bits = 8, .compression = 1, .coloursUsed = 4}, pal4,
             {2, 1, 0, 0, 2, 2, 0, 1}),
         2, 2, {P1, P1, P2, P2}},
        {"RLE8: end of line after the last row, then the end marker",
         bmp({.width = 2, .height = 1, .bits = 8, .compression = 1, .coloursUsed = 4}, pal4,
             {2, 3, 0, 0, 0, 1}),
         2, 1, {P3, P3}},
        {"RLE8: a stream that fills the last row needs no end marker",
         bmp({.width = 2, .height = 1, .bits = 8, .compression = 1, .coloursUsed = 4}, pal4,
             {2, 3}),
         2, 1, {P3, P3}},
        // Stored rows: a run of 4 in a row of 3, end of line; runs of 2 and 1, end of line.
        {"RLE8: a run past the width is cut there, never wrapped into the next row",
         bmp({.width = 3, .height = 2, .bits = 8, .compression = 1, .coloursUsed = 4}, pal4,
             {4, 1, 0, 0, 2, 2, 1, 3, 0, 0, 0, 1}),
         3, 2, {P2, P2, P3, P1, P1, P1}},
        // Absolute 1, 2, 3, 1, 2 (padded) in a row of 3, then a run that starts at the width.
        {"RLE4: an absolute run past the width is cut there, a run at the width dropped",
         bmp({.width = 3, .height = 1, .bits = 4, .compression = 2, .coloursUsed = 4}, pal4,
             {0, 5, 0x12, 0x31, 0x20, 0, 2, 0x33, 0, 1}),
         3, 1, {P1, P2, P3}},
        {"RLE8: indices past the palette are white",
         bmp({.width = 2, .height = 1, .bits = 8, .compression = 1, .coloursUsed = 4}, pal4,
             {1, 9, 1, 3, 0, 1}),
         2, 1, {W, P3}},
    };
    // clang-format on
}

class BmpLayoutFixture : public ::testing::TestWithParam<Fixture> {};

TEST_P(BmpLayoutFixture, GivesItsPixels)
{
    const Fixture& f = GetParam();
    const Picture p = decodePictureBytes(f.file, kName);
    // The pixels are compared as one flat list, which would look the same for 4 x 1 and 2 x 2.
    // Checking the size first, and stopping there if it is wrong, keeps such a mix-up from
    // passing.
    ASSERT_EQ(p.width(), f.width);
    ASSERT_EQ(p.height(), f.height);
    EXPECT_THAT(p.pixels(), ElementsAreArray(f.pixels));
}

// GoogleTest builds the whole list before the first test runs. It accepts only letters, digits and
// underscores in a test name and refuses duplicates, so the free-text names go through caseName
// and must still differ afterwards.
INSTANTIATE_TEST_SUITE_P(BmpDecoder, BmpLayoutFixture, ::testing::ValuesIn(fixtures()), caseName);

TEST(BmpDecoder, FiveAndSixBitChannelsSpanZeroTo255)
{
    // Every 5-bit blue value of a 5-5-5 file, and every 6-bit green value of a
    // 5-6-5 one: round(v x 255 / max), not v << 3 or v << 2.
    Bytes five;
    // Blue is the lowest field of a 5-5-5 pixel, so v itself is a pixel with only blue set. 32
    // pixels take 64 bytes, already a multiple of 4, so the row needs no padding.
    for (std::uint32_t v = 0; v < 32; ++v) putLe16(five, v);
    Bytes six;
    // Green starts at bit 5 in 5-6-5, just above the 5 bits of blue. The 64 pixels fill 128 bytes,
    // again without padding.
    for (std::uint32_t v = 0; v < 64; ++v) putLe16(six, v << 5);
    // Without masks or compression, 16 bits mean 5-5-5, so this picture also checks the default
    // masks; the next one brings its own behind the header.
    const Picture p5 = decodePictureBytes(bmp({.width = 32, .height = 1, .bits = 16}, {}, five), kName);
    const Picture p6 = decodePictureBytes(
        bmp({.width = 64, .height = 1, .bits = 16, .compression = 3}, le32({0xF800, 0x07E0, 0x001F}), six),
        kName);
    std::vector<std::uint32_t> blue;
    for (const TColor c : p5.pixels()) blue.push_back(blueOf(c));
    std::vector<std::uint32_t> green;
    for (const TColor c : p6.pixels()) green.push_back(greenOf(c));
    // For example 3 x 255 / 31 = 24.7 becomes 25, where a shift gives 24, and 31 becomes 255,
    // where a shift gives 248.
    EXPECT_THAT(blue, ElementsAreArray<std::uint32_t>({0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                                                       90,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                                                       181, 189, 197, 206, 214, 222, 230, 239, 247, 255}));
    // 11 x 255 / 63 = 44.5 and a little more, so 45, where a shift gives 44. The values grow by 4,
    // with a step of 5 wherever the rounding catches up.
    EXPECT_THAT(green, ElementsAreArray<std::uint32_t>(
                           {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  45,  49,  53,  57,  61,
                            65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
                            130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
                            194, 198, 202, 206, 210, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255}));
}

// ---- Damaged and absurd files ----------------------------------------------

struct Broken {
    // One file that must be refused. `reason` is compared as the whole rest of the message, so
    // rewording an error in the decoder means changing it here too.
    const char* name;
    Bytes file;
    const char* reason;  // the message after "Cannot read picture file test.bmp: "
};

PRINT_CASE_BY_NAME(Broken);

// 200 x 300 at 24 bits: rows of 600 bytes, no padding.
Bytes big24(bool topDown = false)
{
    // With no padding, stored row r starts at pixel offset + (r - 1) x 600, and even the very last
    // byte of the file belongs to a pixel. The cut cases rely on both.
    return testpics::bmpFile(testpics::noiseImage(200, 300, 5), {.topDown = topDown});
}

// Takes the bytes by value, so one intact file can serve several cases, each with a different
// field overwritten. The places used are 10, the pixel data offset, and 14, the size of the info
// header.
Bytes withU32(Bytes b, std::size_t at, std::uint32_t v)
{
    testpics::setLe32(b, at, v);
    return b;
}

// Rows in the messages count from 1 in stored order, not from the top of the picture: 10 whole
// rows and 5 bytes mean the file ends at row 11. Height -2^31 is here because its absolute value,
// 2147483648, doesn't fit a signed 32-bit number; it must reach the size check as that large
// value, not as a negative one.
std::vector<Broken> brokenFiles()
{
    const Bytes whole = big24();
    // This offset is also used to cut the top-down file. That works because the orientation
    // changes only the sign of the height, not the length of the headers.
    const std::size_t data = testpics::bmpPixelOffset(whole);
    // A valid file of 54 + 16 = 70 bytes. Overwriting one field of it leaves that field as the
    // only cause for refusal.
    const Bytes small = bmp({.width = 2, .height = 2}, {}, Bytes(16, 0x40));
    // Rows of 4 pixels, 3 of them. A delta of (0, 3) from row 1 lands below the last row; in row
    // 2, a run of 2 and a delta of 3 reach x = 5. Both errors name the row where the delta starts,
    // not the one it aims at.
    const Info rle = {.width = 4, .height = 3, .bits = 8, .compression = 1, .coloursUsed = 2};
    const Bytes pal2 = palette({P0, P1});
    const Bytes pal4 = palette({P0, P1, P2, P3});
    // The 4 data bytes are exactly the two pixels, so only the masks can be at fault. 0xFC00 and
    // 0x07E0 share bit 10; the message blames green because red, which comes first, is fine by
    // itself. 0x15 is binary 10101, three separate bits rather than one run.
    const auto masks16 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return bmp({.width = 2, .height = 1, .bits = 16, .compression = 3}, le32({r, g, b}), Bytes(4, 0));
    };
    // clang-format off
    return {
        {"cut at the start of the pixel data", firstBytes(whole, data), "the file ends at row 1 of 300"},
        {"cut inside stored row 11", firstBytes(whole, data + 10 * 600 + 5),
         "the file ends at row 11 of 300"},
        {"cut one byte before the end", firstBytes(whole, whole.size() - 1),
         "the file ends at row 300 of 300"},
        {"top-down, cut inside stored row 151", firstBytes(big24(true), data + 150 * 600 + 599),
         "the file ends at row 151 of 300"},
        {"RLE8 stream ending inside stored row 2 without its end marker",
         bmp(rle, pal2, {4, 1, 0, 0, 2, 1}), "the file ends at row 2 of 3"},
        {"RLE8 stream ending inside a delta", bmp(rle, pal2, {4, 1, 0, 2, 1}), "the file ends at row 1 of 3"},
        {"RLE8 stream ending inside absolute data", bmp(rle, pal2, {0, 4, 1, 1}),
         "the file ends at row 1 of 3"},
        {"RLE8 pixel data offset at the end of the file", bmp(rle, pal2, {}), "the file ends at row 1 of 3"},
        {"RLE8 delta past the last row", bmp(rle, pal2, {2, 1, 0, 2, 0, 3, 0, 1}),
         "the RLE data reach past the picture in row 1 of 3"},
        {"RLE8 delta past the end of the row", bmp(rle, pal2, {0, 0, 2, 1, 0, 2, 3, 0, 0, 1}),
         "the RLE data reach past the picture in row 2 of 3"},
        {"3 bytes", {'B', 'M', 0}, "the file ends inside its headers"},
        {"info header cut short", firstBytes(small, 30), "the file ends inside its headers"},
        {"masks after the header cut short",
         bmp({.width = 2, .height = 1, .bits = 16, .compression = 3}, le32({0xF800}), {}),
         "the file ends inside its headers"},
        {"info header size 0", withU32(small, 14, 0), "unknown BMP info header of 0 bytes"},
        {"info header size 41", withU32(small, 14, 41), "unknown BMP info header of 41 bytes"},
        {"width 0", bmp({.width = 0, .height = 2}, {}, Bytes(16, 0)), "Picture has no pixels"},
        {"height 0", bmp({.width = 2, .height = 0}, {}, Bytes(16, 0)), "Picture has no pixels"},
        {"negative width", bmp({.width = -2, .height = 2}, {}, Bytes(16, 0)), "negative width -2"},
        {"height -2^31", bmp({.width = 1, .height = INT_MIN}, {}, Bytes(16, 0)),
         "Picture too large: 1 x 2147483648 pixels exceed the decoding limit of 512 MiB"},
        {"width 2^31 - 1", bmp({.width = INT_MAX, .height = 1}, {}, Bytes(16, 0)),
         "Picture too large: 2147483647 x 1 pixels exceed the decoding limit of 512 MiB"},
        {"0 bits per pixel", bmp({.width = 2, .height = 2, .bits = 0}, {}, Bytes(16, 0)),
         "unsupported bit count 0"},
        {"2 bits per pixel", bmp({.width = 2, .height = 2, .bits = 2}, palette({P0}, 4), Bytes(16, 0)),
         "unsupported bit count 2"},
        {"64 bits per pixel", bmp({.width = 2, .height = 2, .bits = 64}, {}, Bytes(32, 0)),
         "unsupported bit count 64"},
        {"embedded JPEG", bmp({.width = 2, .height = 2, .compression = 4}, {}, Bytes(16, 0)),
         "unsupported compression 4 (embedded JPEG) at 24 bits per pixel"},
        {"BI_ALPHABITFIELDS", bmp({.width = 2, .height = 2, .bits = 32, .compression = 6}, {}, Bytes(16, 0)),
         "unsupported compression 6 (BI_ALPHABITFIELDS) at 32 bits per pixel"},
        {"RLE8 at 24 bits", bmp({.width = 2, .height = 2, .compression = 1}, {}, Bytes(16, 0)),
         "unsupported compression RLE8 at 24 bits per pixel"},
        {"RLE4 at 8 bits",
         bmp({.width = 2, .height = 2, .bits = 8, .compression = 2}, palette({}, 256), {0, 1}),
         "unsupported compression RLE4 at 8 bits per pixel"},
        {"BI_BITFIELDS at 24 bits",
         bmp({.width = 2, .height = 2, .compression = 3}, le32({0xFF, 0xFF00, 0xFF0000}), Bytes(16, 0)),
         "unsupported compression BI_BITFIELDS at 24 bits per pixel"},
        {"red mask 0", masks16(0, 0x07E0, 0x001F), "the red mask is 0"},
        {"masks overlap", masks16(0xFC00, 0x07E0, 0x001F), "the green mask 0x7E0 overlaps another mask"},
        {"mask with a gap", masks16(0xF800, 0x07E0, 0x0015), "the blue mask 0x15 is not one run of bits"},
        {"mask outside a 16-bit pixel", masks16(0xFF0000, 0xFF00, 0xFF),
         "the red mask 0xFF0000 reaches outside the 16-bit pixel"},
        {"alpha mask overlapping a colour",
         bmp({.size = 108, .width = 1, .height = 1, .bits = 32, .compression = 3,
              .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF}}, {}, Bytes(4, 0)),
         "the alpha mask 0xFF overlaps another mask"},
        {"palette of 300 colours", bmp({.width = 2, .height = 2, .bits = 8, .coloursUsed = 300},
                                       palette({}, 300), Bytes(8, 0)),
         "a palette of 300 colours (at most 256)"},
        {"pixel data offset 0", withU32(small, 10, 0),
         "the pixel data offset 0 lies inside the headers, which end at 54"},
        {"pixel data offset inside the palette",
         bmp({.width = 2, .height = 1, .bits = 8, .coloursUsed = 4}, pal4, {1, 2, 0, 0}, 62),
         "the pixel data offset 62 lies inside the headers or the palette, which end at 70"},
        {"pixel data offset past the file", withU32(small, 10, 1000),
         "the pixel data offset 1000 lies past the end of the file (70 bytes)"},
    };
    // clang-format on
}

class BrokenBmp : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenBmp, FailsWithItsReasonOnBothPaths)
{
    // Comparing the complete text, not a part of it, also catches a right reason with a wrong row
    // number or a doubled prefix.
    EXPECT_EQ(errorOnEveryPath(GetParam().file, kName),
              std::string("Cannot read picture file test.bmp: ") + GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(BmpDecoder, BrokenBmp, ::testing::ValuesIn(brokenFiles()), caseName);

// Each row is 3 bytes of pixel and 1 of padding; the second one stops after its pixel. This is the
// counterpart of "cut one byte before the end" above, where the missing byte is part of a pixel
// and the file must be refused.
TEST(BmpDecoder, LastRowWithoutItsPaddingIsComplete)
{
    // Only padding is missing: every pixel is there.
    const Bytes file = bmp({.width = 1, .height = 2}, {}, {1, 2, 3, 0, 4, 5, 6});
    EXPECT_THAT(decodePictureBytes(file, kName).pixels(), ElementsAreArray<TColor>({0x00040506, 0x00010203}));
    // An empty error means that the fitted path read the file to its end as well.
    EXPECT_EQ(fittedPath(file, kName).error, "");
}

// A source that claims more bytes than it delivers: a file that shrank after
// its size was taken.
class ShrunkSource final : public ByteSource {
public:
    // `claimed` should be the larger number: the checks made on opening then see a complete file,
    // and the shortage shows up only once rows are read.
    ShrunkSource(const Bytes& bytes, std::uint64_t claimed) : inner_(bytes), claimed_(claimed) {}
    std::size_t readAt(std::uint64_t pos, std::uint8_t* to, std::size_t count) const override
    {
        // Reads go to the real bytes, so a request past their end comes back as the inner source
        // answers it, whatever size() has promised.
        return inner_.readAt(pos, to, count);
    }
    std::uint64_t size() const override { return claimed_; }

private:
    MemorySource inner_;
    std::uint64_t claimed_;
};

TEST(BmpDecoder, ShortReadOfAFileThatShrankNamesTheRow)
{
    const Bytes whole = big24();
    // Keeps 299 whole rows of 600 bytes and 10 bytes of the 300th.
    const Bytes shrunk = firstBytes(whole, testpics::bmpPixelOffset(whole) + 299 * 600 + 10);
    const ShrunkSource source(shrunk, whole.size());
    // Opening happens outside the expectation below on purpose of the check itself: an exception
    // here fails the test, so the error can only pass if it comes from reading rows.
    const auto decoder = openPictureDecoder(source, "test.bmp");
    // The top row is stored last, so it is the first one missing.
    EXPECT_THAT([&] { (void)readAllRows(*decoder); },
                ::testing::ThrowsMessage<EDecodeError>(
                    ::testing::StrEq("Cannot read picture file test.bmp: the file ends at row 300 of 300")));
}

TEST(BmpDecoder, SizeLimitRefusesBeforeAllocating)
{
    // Headers alone, claiming 100000 x 100000: refused when opened, whatever the data.
    for (const std::uint32_t compression : {0u, 1u}) {
        SCOPED_TRACE(compression);
        // RLE8 is valid only at 8 bits and needs its 256 palette entries. If either were wrong,
        // the file would be refused for that and the size limit would go untested. Two data bytes
        // follow the headers in both variants.
        const Bytes file = bmp({.width = 100000,
                                .height = 100000,
                                .bits = static_cast<std::uint16_t>(compression == 1 ? 8 : 24),
                                .compression = compression},
                               compression == 1 ? palette({}, 256) : Bytes{}, {0, 1});
        // The opening call stands alone in the expectation, with no row read after it, so the
        // refusal must come from the headers.
        const MemorySource source(file);
        EXPECT_THAT(
            [&] { (void)openPictureDecoder(source, "huge.bmp"); },
            ::testing::ThrowsMessage<EDecodeError>(::testing::StrEq(
                "Cannot read picture file huge.bmp: Picture too large: 100000 x 100000 pixels exceed the "
                "decoding limit of 512 MiB")));
    }
    // Just under the limit (2^27 pixels) is opened; the missing data are found at once.
    const Bytes edge = bmp({.width = 16384, .height = 8192}, {}, {1, 2, 3});
    EXPECT_EQ(fittedPath(edge, kName).error,
              "Cannot read picture file test.bmp: the file ends at row 1 of 8192");
}

// ---- Writer files: the fitted path against every row ---------------------------

// Rows of runs (1 to 40 pixels) of `colours` colours, a few rows all of the
// first colour: RLE gets runs, deltas and ends of line to write.
TestImage blockyImage(int width, int height, int colours, unsigned seed)
{
    // The standard fixes the output of mt19937 for a given seed, and the code below takes
    // remainders instead of using a distribution, whose results may differ between libraries. The
    // same seed therefore gives the same image everywhere.
    std::mt19937 random(seed);
    std::vector<std::array<std::uint16_t, 3>> table;
    // `colours` must be at least 1, or the remainder by table.size() below would divide by zero.
    // The three draws sit in a braced list, which C++ evaluates from left to right, so which draw
    // becomes which channel is fixed too.
    for (int k = 0; k < colours; ++k)
        table.push_back({static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
                         static_cast<std::uint16_t>(random())});
    TestImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        // About one row in seven is blank. It is filled with the first colour throughout and draws
        // only run lengths, no colours.
        const bool blank = random() % 7 == 0;
        // The loop has no step of its own: the inner loop advances x, by at least 1 because a run
        // is never shorter than that.
        for (int x = 0; x < width;) {
            const int run = 1 + static_cast<int>(random() % 40);
            const auto& c = table[blank ? 0 : random() % table.size()];
            // The run also stops at the right edge, so every row gets exactly `width` pixels and
            // `rgba` ends up with 4 x width x height samples. Alpha is full, as the palette
            // layouts can't store any.
            for (int i = 0; i < run && x < width; ++i, ++x)
                image.rgba.insert(image.rgba.end(), {c[0], c[1], c[2], 0xFFFF});
        }
    }
    return image;
}

// A layout for the writer and the kind of image to put in it. Layouts with a palette need a blocky
// image of at most 2^bitCount colours: 16 at 4 bits, 256 at 8. Noise goes with the layouts of 16
// bits and more.
struct WriterCase {
    const char* name;
    BmpLayout layout;
    int colours;  // 0: a noise image; else a blocky image of this many colours
};

PRINT_CASE_BY_NAME(WriterCase);

const BmpMasks k565 = {0xF800, 0x07E0, 0x001F, 0};
// Used in two cases: with BI_BITFIELDS, where the masks define all channels, and with plain BI_RGB
// behind a V5 header, where the alpha mask decides whether the fourth byte counts.
const BmpMasks k8888 = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};

// Between them the cases cover each header kind, each depth and both row orders, with RLE in both
// depths. An entry added here is checked for equal pixels and for equal errors when cut, without
// further code.
const WriterCase kWriterCases[] = {
    {"Core1", {.header = BmpHeader::Core, .bitCount = 1}, 2},
    {"Core4", {.header = BmpHeader::Core, .bitCount = 4}, 16},
    {"Core8", {.header = BmpHeader::Core, .bitCount = 8}, 200},
    {"Core24", {.header = BmpHeader::Core}, 0},
    {"Os2Short8", {.header = BmpHeader::Os2Short, .bitCount = 8}, 100},
    {"Os2Rle4", {.header = BmpHeader::Os2, .bitCount = 4, .compression = BmpCompression::Rle4}, 9},
    {"Info1", {.bitCount = 1}, 2},
    {"Info4TopDown", {.bitCount = 4, .topDown = true}, 11},
    {"Info8", {.bitCount = 8}, 256},
    {"Info16", {.bitCount = 16}, 0},
    {"Info16Bitfields565", {.bitCount = 16, .compression = BmpCompression::Bitfields, .masks = k565}, 0},
    {"Info24", {}, 0},
    {"Info24TopDown", {.topDown = true}, 0},
    {"Info32", {.bitCount = 32}, 0},
    {"InfoRle8", {.bitCount = 8, .compression = BmpCompression::Rle8}, 30},
    {"InfoRle8Deltas", {.bitCount = 8, .compression = BmpCompression::Rle8, .rleSkipsIndexZero = true}, 30},
    {"InfoRle4Deltas", {.bitCount = 4, .compression = BmpCompression::Rle4, .rleSkipsIndexZero = true}, 16},
    {"InfoRle8TopDown", {.bitCount = 8, .compression = BmpCompression::Rle8, .topDown = true}, 5},
    {"V2Bitfields555",
     {.header = BmpHeader::V2,
      .bitCount = 16,
      .compression = BmpCompression::Bitfields,
      .masks = {0x7C00, 0x03E0, 0x001F, 0}},
     0},
    {"V3Bitfields4444",
     {.header = BmpHeader::V3,
      .bitCount = 16,
      .compression = BmpCompression::Bitfields,
      .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}},
     0},
    {"V4Bitfields1010102",
     {.header = BmpHeader::V4,
      .bitCount = 32,
      .compression = BmpCompression::Bitfields,
      .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
     0},
    {"V5Bitfields8888",
     {.header = BmpHeader::V5, .bitCount = 32, .compression = BmpCompression::Bitfields, .masks = k8888},
     0},
    {"V5Rgb32Alpha", {.header = BmpHeader::V5, .bitCount = 32, .masks = k8888}, 0},
};

class BmpWriterFile : public ::testing::TestWithParam<WriterCase> {};

TEST_P(BmpWriterFile, FittedPathGivesTheFullPathsPixels)
{
    const WriterCase& c = GetParam();
    // Larger than the frame on both sides, so the fitted path skips rows.
    const TestImage image =
        c.colours == 0 ? testpics::noiseImage(301, 407, 11, true) : blockyImage(301, 407, c.colours, 11);
    // The odd width leaves padding in most layouts: 301 pixels take 903 bytes at 24 bits, stored
    // as 904, and 38 bytes at 1 bit, stored as 40. A path that skips rows by the unpadded length
    // would drift off.
    const Bytes file = testpics::bmpFile(image, c.layout);

    const Outcome fitted = fittedPath(file, kName);
    // The height decides the scale: 301 x 160 / 407 = 118.3, so 118 x 160. Checking this first
    // makes sure the picture really was reduced; at full size no row would be skipped and the
    // comparison below would prove little.
    ASSERT_EQ(fitted.picture.width(), 118);
    ASSERT_EQ(fitted.picture.height(), 160);
    // The full decode serves as the reference here, so this shows that the two paths agree, not
    // that either is right. The hand-built fixtures and the lossless test below check the pixels
    // themselves.
    expectFittedPathAgrees(file, decodePictureBytes(file, kName));

    // Cut inside the pixel data: the same error on every path.
    const Bytes damaged =
        firstBytes(file, testpics::bmpPixelOffset(file) + (file.size() - testpics::bmpPixelOffset(file)) / 3);
    // A third of the pixel data is a different row in each layout, and in RLE it depends on the
    // runs, so only the common part of the message is checked. errorOnEveryPath still covers each
    // path.
    EXPECT_THAT(errorOnEveryPath(damaged, kName), HasSubstr("the file ends at row "));
}

INSTANTIATE_TEST_SUITE_P(BmpDecoder, BmpWriterFile, ::testing::ValuesIn(kWriterCases), caseName);

// Layouts that keep 8 bits a channel give back the image's high bytes: the
// writer's RLE encoder (runs, absolute mode, deltas, ends of line) against the decoder.
TEST(BmpWriter, LosslessLayoutsGiveBackTheImage)
{
    // The 8-8-8 masks put red in the low byte, the reverse of the usual order, so a decoder that
    // ignored the masks would swap red and blue. Colour counts stay within each palette, since
    // otherwise the image could not come back unchanged.
    const std::vector<WriterCase> cases = {
        {"24 bits", {}, 0},
        {"V5 32 bits, alpha ignored", {.header = BmpHeader::V5, .bitCount = 32}, 0},
        {"8-8-8 masks",
         {.bitCount = 32, .compression = BmpCompression::Bitfields, .masks = {0xFF, 0xFF00, 0xFF0000, 0}},
         0},
        {"core 8 bits", {.header = BmpHeader::Core, .bitCount = 8}, 256},
        {"RLE8", {.bitCount = 8, .compression = BmpCompression::Rle8}, 40},
        {"RLE8 with deltas",
         {.bitCount = 8, .compression = BmpCompression::Rle8, .rleSkipsIndexZero = true},
         40},
        {"RLE4 with deltas, top-down",
         {.bitCount = 4, .compression = BmpCompression::Rle4, .topDown = true, .rleSkipsIndexZero = true},
         16},
        {"RLE8 to the padded width (ImageMagick)",
         {.bitCount = 8, .compression = BmpCompression::Rle8, .rlePaddedRows = true},
         40},
        {"RLE4 to the padded width (ImageMagick)",
         {.bitCount = 4, .compression = BmpCompression::Rle4, .rlePaddedRows = true},
         16},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Widths 1, 2, 3 and 17 leave 1, 2, 3 and 1 bytes of padding at 24 bits, and 149 to 152 go
        // through all four remainders by 4. At 300, a row of one colour is longer than 255, the
        // most one RLE run can count, so it needs more than one run.
        for (const int width : {1, 2, 3, 17, 149, 150, 151, 152, 300}) {
            SCOPED_TRACE(width);
            // The seed is fixed, so a failure comes back with the same image; the two traces name
            // the layout and the width.
            const TestImage image = c.colours == 0 ? testpics::noiseImage(width, 9, 3, true)
                                                   : blockyImage(width, 9, c.colours, 3);
            const Picture p = decodePictureBytes(testpics::bmpFile(image, c.layout), kName);
            ASSERT_EQ(p.width(), width);
            ASSERT_EQ(p.height(), 9);
            // sample8 gives the high byte of a 16-bit sample, which is what an 8-bit channel can
            // keep. ASSERT ends the test at the first wrong pixel instead of reporting thousands,
            // and the message adds its position.
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(p.pixel(x, y),
                              rgb(image.sample8(x, y, 0), image.sample8(x, y, 1), image.sample8(x, y, 2)))
                        << x << ", " << y;
        }
    }
}

// ---- The header alone --------------------------------------------------------

// A file header and the start of an info header of `infoSize` bytes (width,
// height, planes, bit count, compression, colours used), zeros after, `tail`
// behind it.
Bytes headers(std::uint32_t infoSize, std::int32_t width, std::int32_t height, int bits,
              std::uint32_t compression, std::uint32_t pixelOffset, std::uint32_t coloursUsed = 0,
              Bytes tail = {})
{
    Bytes b = {'B', 'M'};
    // The file size field stays 0: parseBmpHeader gets the size as an argument, and the expected
    // results below don't depend on this field.
    putLe32(b, 0);
    putLe32(b, 0);
    putLe32(b, pixelOffset);
    putLe32(b, infoSize);
    if (infoSize == 12) {
        putLe16(b, static_cast<std::uint32_t>(width));
        putLe16(b, static_cast<std::uint32_t>(height));
        putLe16(b, 1);
        putLe16(b, static_cast<std::uint32_t>(bits));
    } else {
        putLe32(b, static_cast<std::uint32_t>(width));
        putLe32(b, static_cast<std::uint32_t>(height));
        putLe16(b, 1);
        putLe16(b, static_cast<std::uint32_t>(bits));
        putLe32(b, compression);
        // Counted from the start of the file: 14 bytes of file header, then the colour count at
        // byte 32 of the info header. The fields skipped over become zeros.
        b.resize(14 + 32);
        putLe32(b, coloursUsed);
    }
    // Usually this pads, by 4 bytes for a 40-byte header. With a size of 20 it cuts instead, from
    // 50 bytes to 34, so the unknown header has exactly the length it claims.
    b.resize(14 + infoSize);
    // The tail starts right behind the info header, where the masks of a 40-byte BI_BITFIELDS file
    // belong.
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Each row gives the parser the leading bytes and, separately, the size of the whole file. No
// palette or pixel bytes are supplied, so a result can't depend on them.
TEST(BmpHeader, ParsedFromTheHeaderBytesAlone)
{
    // The height is expected without its sign, which moves into `bottomUp`: -2 becomes 2 and
    // false. `paletteAt` is the place right after the headers and masks, even where `paletteBytes`
    // is 0.
    struct Expected {
        std::int64_t width;
        std::int64_t height;
        bool bottomUp;
        int bits;
        RowLayout layout;
        std::array<std::uint32_t, 4> masks;  // red, green, blue, alpha (Masked only)
        std::uint64_t paletteAt;
        std::size_t paletteBytes;
        std::uint64_t pixelOffset;
    };
    struct Row {
        const char* name;
        Bytes head;
        std::uint64_t fileSize;
        // Either the parsed fields or the exact error text; the type held here decides which half
        // of the loop below checks the row.
        std::variant<Expected, std::string> outcome;
    };
    Bytes v5 = headers(124, 2, 2, 32, 0, 138);
    // Byte 52 of the info header is the alpha mask, after red, green and blue at 40, 44 and 48.
    // Those three stay 0, yet the usual 8-8-8 masks are expected: under BI_RGB only the alpha mask
    // is taken from the header.
    testpics::setLe(v5, 14 + 52, 0xFF000000u, 4);
    // The offsets add up from 14 + 40 = 54. A full 8-bit palette takes 256 x 4 = 1024 bytes and
    // ends at 1078, 3 colours end at 66, and so do three masks. An offset of 101 in a file of 100
    // bytes is refused here, while one equal to the size passes the header: the RLE8 case above
    // with no data fails only at row 1.
    const std::vector<Row> rows = {
        {"OS/2 core, 24 bits", headers(12, 5, 3, 24, 0, 26), 100,
         Expected{5, 3, true, 24, RowLayout::Bgr, {}, 26, 0, 26}},
        {"40 bytes, 8-bit palette, top-down", headers(40, 3, -2, 8, 0, 1078), 2000,
         Expected{3, 2, false, 8, RowLayout::Palette, {}, 54, 1024, 1078}},
        {"40 bytes, 4 bits, 3 colours used", headers(40, 3, 2, 4, 0, 66, 3), 100,
         Expected{3, 2, true, 4, RowLayout::Palette, {}, 54, 12, 66}},
        {"40 bytes, bit fields after the header",
         headers(40, 2, 2, 16, 3, 66, 0, le32({0xF800, 0x07E0, 0x001F})), 100,
         Expected{2, 2, true, 16, RowLayout::Masked, {0xF800, 0x07E0, 0x001F, 0}, 66, 0, 66}},
        {"40 bytes, 16 bits BI_RGB is 5-5-5", headers(40, 2, 2, 16, 0, 54), 100,
         Expected{2, 2, true, 16, RowLayout::Masked, {0x7C00, 0x03E0, 0x001F, 0}, 54, 0, 54}},
        {"124 bytes (V5), alpha mask on 32 bits", v5, 200,
         Expected{2, 2, true, 32, RowLayout::Masked, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, 138, 0, 138}},
        {"64 bytes (OS/2 2.x), 32 bits: no masks", headers(64, 2, 2, 32, 0, 78), 100,
         Expected{2, 2, true, 32, RowLayout::Bgrx, {}, 78, 0, 78}},
        {"RLE8", headers(40, 4, 4, 8, 1, 1078), 1100,
         Expected{4, 4, true, 8, RowLayout::Rle, {}, 54, 1024, 1078}},
        {"cut inside the file header", Bytes{'B', 'M', 0, 0}, 4, "the file ends inside its headers"},
        {"cut inside the info header", firstBytes(headers(40, 2, 2, 24, 0, 54), 30), 30,
         "the file ends inside its headers"},
        {"unknown info header", headers(20, 2, 2, 24, 0, 34), 100, "unknown BMP info header of 20 bytes"},
        {"2 bits", headers(40, 2, 2, 2, 0, 70), 100, "unsupported bit count 2"},
        {"RLE4 at 8 bits", headers(40, 2, 2, 8, 2, 1078), 2000,
         "unsupported compression RLE4 at 8 bits per pixel"},
        {"negative width", headers(40, -3, 2, 24, 0, 54), 100, "negative width -3"},
        {"no rows", headers(40, 3, 0, 24, 0, 54), 100, "Picture has no pixels"},
        {"bit fields cut", headers(40, 2, 2, 16, 3, 66, 0, le32({0xF800})), 58,
         "the file ends inside its headers"},
        {"overlapping masks", headers(40, 2, 2, 16, 3, 66, 0, le32({0xF800, 0x0FE0, 0x001F})), 100,
         "the green mask 0xFE0 overlaps another mask"},
        {"palette of 300", headers(40, 2, 2, 8, 0, 1254, 300), 2000,
         "a palette of 300 colours (at most 256)"},
        {"pixels inside the palette", headers(40, 2, 2, 8, 0, 54), 2000,
         "the pixel data offset 54 lies inside the headers or the palette, which end at 1078"},
        {"pixels past the end", headers(40, 2, 2, 24, 0, 101), 100,
         "the pixel data offset 101 lies past the end of the file (100 bytes)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parseBmpHeader(row.head, row.fileSize);
        if (const auto* problem = std::get_if<std::string>(&row.outcome)) {
            // Must come before std::get, which would throw on the wrong alternative and hide which
            // expectation failed.
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
            EXPECT_EQ(std::get<std::string>(parsed), *problem);
            continue;
        }
        const Expected& e = std::get<Expected>(row.outcome);
        // The message is evaluated only when the assertion fails, which is when `parsed` holds the
        // error text. Moved out of the assertion, the same std::get would throw for every header
        // that parsed well.
        ASSERT_TRUE(std::holds_alternative<ParsedBmpHeader>(parsed)) << std::get<std::string>(parsed);
        const ParsedBmpHeader& h = std::get<ParsedBmpHeader>(parsed);
        EXPECT_EQ(h.width, e.width);
        EXPECT_EQ(h.height, e.height);
        EXPECT_EQ(h.bottomUp, e.bottomUp);
        EXPECT_EQ(h.bits, e.bits);
        EXPECT_EQ(h.layout, e.layout);
        // The other layouts don't use masks, and their rows leave the expected ones empty, so
        // comparing them would test a value with no meaning.
        if (e.layout == RowLayout::Masked) {
            EXPECT_EQ((std::array{h.masks.red, h.masks.green, h.masks.blue, h.masks.alpha}), e.masks);
        }
        EXPECT_EQ(h.paletteAt, e.paletteAt);
        EXPECT_EQ(h.paletteBytes, e.paletteBytes);
        EXPECT_EQ(h.pixelOffset, e.pixelOffset);
    }
}

}  // namespace
