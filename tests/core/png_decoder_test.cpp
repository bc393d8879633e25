// The PNG decoder: every colour type and bit depth, 16-bit samples rounded,
// transparency over white, interlaced or not; the fitted path's skipping
// against reading every row; damaged files (cut, bad CRC, bad checksum, a
// bad filter type, too little data) refused with the row where their data
// end or libpng's message, the same on every path and with either inflater.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "input/decode.h"
#include "input/inflate.h"
#include "input/png_rows.h"
#include "support/bytes.h"
#include "support/case_names.h"
#include "support/decode_paths.h"
#include "support/deflate_stream.h"
#include "support/png_file.h"

using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

namespace {

using namespace testpics;

constexpr char kName[] = "t.png";

// ---- chunks -------------------------------------------------------------

// Where the first chunk of `type` starts (its length field).
std::size_t chunkAt(const Bytes& png, const char* type)
{
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length = getBe32(png, at);
        if (std::memcmp(png.data() + at + 4, type, 4) == 0) return at;
        at += 12 + length;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return png.size();
}

std::size_t chunkLength(const Bytes& png, std::size_t at)
{
    return getBe32(png, at);
}

// Recomputes the CRC of the chunk at `at` after its data were changed.
void fixCrc(Bytes& png, std::size_t at)
{
    const std::size_t length = chunkLength(png, at);
    setBe32(png, at + 8 + length, pngCrc(png.data() + at + 4, length + 4));
}

Bytes inserted(const Bytes& png, std::size_t at, const Bytes& what)
{
    Bytes out = png;
    out.insert(out.begin() + static_cast<long>(at), what.begin(), what.end());
    return out;
}

// ---- pixels -------------------------------------------------------------

// 3 x 2 pixels of 16-bit RGBA. Row 0: a colour whose 16-bit samples round
// otherwise than they truncate, a grey at the rounding edges, a half
// transparent colour. Row 1: transparent white, opaque black, a quarter opaque colour.
TestImage threeByTwo()
{
    return {3, 2, {0x0081, 0xFF00, 0xC000, 0xFFFF, 0x8000, 0x807F,
                   0x7FFF, 0xFFFF, 0x1234, 0xABCD, 0x01FF, 0x8000,  //
                   0xFFFF, 0xFFFF, 0xFFFF, 0x0000, 0x0000, 0x0000,
                   0x0000, 0xFFFF, 0x4000, 0x8080, 0xC0C0, 0x4000}};
}

PngLayout layoutOf(PngColour colour, int depth, std::optional<std::array<std::uint16_t, 3>> key = {})
{
    PngLayout l;
    l.colour = colour;
    l.bitDepth = depth;
    l.transparentKey = key;
    return l;
}

struct PixelCase {
    const char* name;
    PngLayout layout;
    std::vector<TColor> expected;
};

TEST(PngDecoder, AlphaOverWhiteRoundsToTheNearestValue)
{
    // 1 x 128 / 255 = 0.502 rounds to 1, so 1 + 127 = 128 (truncation gives 127).
    const testpics::TestImage image = testpics::imageFromRgba8(1, 1, {{1, 1, 1, 128}});
    EXPECT_EQ(decodePictureBytes(testpics::pngFile(image), "a.png").pixel(0, 0), 0x808080u);
}

// Grey takes the red channel; low depths its top bits (2-bit 2 shows as 170, 4-bit 8 as 136).
// 16-bit samples are round(v / 257): 0x0081 -> 1, 0xFF00 -> 254, 0xC000 -> 191, 0x01FF -> 2.
// Alpha lies over white: 171 at alpha 128 -> round(171 x 128 / 255) + 127 = 213.
const PixelCase kPixelCases[] = {
    {"Rgb8", layoutOf(PngColour::Rgb, 8), {0xC0FF00, 0x7F8080, 0x01AB12, 0xFFFFFF, 0x000000, 0xC08040}},
    {"Rgba8", layoutOf(PngColour::Rgba, 8), {0xC0FF00, 0x7F8080, 0x80D588, 0xFFFFFF, 0x000000, 0xEFDFCF}},
    {"Rgb16", layoutOf(PngColour::Rgb, 16), {0xBFFE01, 0x7F8080, 0x02AB12, 0xFFFFFF, 0x000000, 0xC08040}},
    {"Rgba16", layoutOf(PngColour::Rgba, 16), {0xBFFE01, 0x7F8080, 0x80D588, 0xFFFFFF, 0x000000, 0xEFDFCF}},
    {"Grey1", layoutOf(PngColour::Grey, 1), {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x000000}},
    {"Grey2", layoutOf(PngColour::Grey, 2), {0x000000, 0xAAAAAA, 0x000000, 0xFFFFFF, 0x000000, 0x555555}},
    {"Grey4", layoutOf(PngColour::Grey, 4), {0x000000, 0x888888, 0x111111, 0xFFFFFF, 0x000000, 0x444444}},
    {"Grey8", layoutOf(PngColour::Grey, 8), {0x000000, 0x808080, 0x121212, 0xFFFFFF, 0x000000, 0x404040}},
    {"Grey16", layoutOf(PngColour::Grey, 16), {0x010101, 0x808080, 0x121212, 0xFFFFFF, 0x000000, 0x404040}},
    {"GreyAlpha8",
     layoutOf(PngColour::GreyAlpha, 8),
     {0x000000, 0x808080, 0x888888, 0xFFFFFF, 0x000000, 0xCFCFCF}},
    {"GreyAlpha16",
     layoutOf(PngColour::GreyAlpha, 16),
     {0x010101, 0x808080, 0x888888, 0xFFFFFF, 0x000000, 0xCFCFCF}},
    // The palette holds the six colours (8-bit RGBA) with a tRNS of their alphas.
    {"Palette4",
     layoutOf(PngColour::Palette, 4),
     {0xC0FF00, 0x7F8080, 0x80D588, 0xFFFFFF, 0x000000, 0xEFDFCF}},
    {"Palette8",
     layoutOf(PngColour::Palette, 8),
     {0xC0FF00, 0x7F8080, 0x80D588, 0xFFFFFF, 0x000000, 0xEFDFCF}},
    // tRNS key colours: the pixel that equals the key turns white.
    {"Rgb8Key",
     layoutOf(PngColour::Rgb, 8, {{0x80, 0x80, 0x7F}}),
     {0xC0FF00, 0xFFFFFF, 0x01AB12, 0xFFFFFF, 0x000000, 0xC08040}},
    // Qt 6.4 garbles this one (it lays the three samples out as four).
    {"Rgb16Key",
     layoutOf(PngColour::Rgb, 16, {{0x8000, 0x807F, 0x7FFF}}),
     {0xBFFE01, 0xFFFFFF, 0x02AB12, 0xFFFFFF, 0x000000, 0xC08040}},
    {"Grey2Key",
     layoutOf(PngColour::Grey, 2, {{2, 0, 0}}),
     {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x555555}},
    {"Grey8Key",
     layoutOf(PngColour::Grey, 8, {{0x12, 0, 0}}),
     {0x000000, 0x808080, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x404040}},
    {"Grey16Key",
     layoutOf(PngColour::Grey, 16, {{0x1234, 0, 0}}),
     {0x010101, 0x808080, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x404040}},
};

PRINT_CASE_BY_NAME(PixelCase);

class PngPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PngPixels, ThreeByTwoDecodesToItsColours)
{
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        PngLayout layout = GetParam().layout;
        layout.interlaced = interlaced;
        const Outcome o = fullPath(pngFile(threeByTwo(), layout), kName);
        ASSERT_EQ(o.error, "");
        ASSERT_EQ(o.picture.width(), 3);
        EXPECT_THAT(o.picture.pixels(), ElementsAreArray(GetParam().expected));
    }
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngPixels, ::testing::ValuesIn(kPixelCases), caseName);

TEST(PngSamples, SixteenBitsRoundToTheNearestLevel)
{
    // round(v / 257); the comments give what truncation (v >> 8) would show.
    const std::vector<std::uint16_t> levels = {
        0x0080, 0x0081 /* 0 */,   0x01FF /* 1 */,   0x7FFF,           0x807F,
        0x8080, 0xC000 /* 192 */, 0xFF00 /* 255 */, 0xFF7E /* 255 */, 0xFF80};
    TestImage image{static_cast<int>(levels.size()), 1, {}};
    for (const std::uint16_t v : levels) image.rgba.insert(image.rgba.end(), {v, v, v, 0xFFFF});
    const Picture p = fullPath(pngFile(image, layoutOf(PngColour::Grey, 16)), kName).picture;
    EXPECT_THAT(p.pixels(), ElementsAreArray<TColor>({0x000000, 0x010101, 0x020202, 0x7F7F7F, 0x808080,
                                                      0x808080, 0xBFBFBF, 0xFEFEFE, 0xFEFEFE, 0xFFFFFF}));
}

TEST(PngSamples, PaletteOfFixedEntries)
{
    // A 2-bit palette with a transparent and a half transparent entry.
    const std::vector<PngPaletteEntry> palette = {
        {255, 0, 0, 255}, {0, 0, 255, 0}, {10, 20, 30, 128}, {1, 2, 3, 255}};
    TestImage image{3, 2, {}};
    for (const int i : {0, 1, 2, 3, 0, 1}) {
        const PngPaletteEntry& e = palette[static_cast<std::size_t>(i)];
        image.rgba.insert(
            image.rgba.end(),
            {static_cast<std::uint16_t>(e.red * 257), static_cast<std::uint16_t>(e.green * 257),
             static_cast<std::uint16_t>(e.blue * 257), static_cast<std::uint16_t>(e.alpha * 257)});
    }
    PngLayout layout = layoutOf(PngColour::Palette, 2);
    layout.palette = palette;
    EXPECT_THAT(fullPath(pngFile(image, layout), kName).picture.pixels(),
                ElementsAreArray<TColor>({0x0000FF, 0xFFFFFF, 0x8E8984, 0x030201, 0x0000FF, 0xFFFFFF}));
}

TEST(PngSamples, IndexBeyondThePaletteShowsEntryZero)
{
    // As Qt shows it (libpng alone would give black). The PLTE is cut to two
    // entries while the pixels still use all four.
    const std::vector<PngPaletteEntry> palette = {
        {10, 20, 30, 255}, {200, 100, 50, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}};
    // The four entries, one pixel each.
    const TestImage image{4,
                          1,
                          {10 * 257, 20 * 257, 30 * 257, 0xFFFF, 200 * 257, 100 * 257, 50 * 257, 0xFFFF, 257,
                           257, 257, 0xFFFF, 2 * 257, 2 * 257, 2 * 257, 0xFFFF}};
    PngLayout layout = layoutOf(PngColour::Palette, 8);
    layout.palette = palette;
    Bytes png = pngFile(image, layout);
    const std::size_t plte = chunkAt(png, "PLTE");
    png.erase(png.begin() + static_cast<long>(plte + 8 + 6), png.begin() + static_cast<long>(plte + 8 + 12));
    png[plte + 3] = 6;
    fixCrc(png, plte);
    EXPECT_THAT(fullPath(png, kName).picture.pixels(),
                ElementsAreArray<TColor>({0x1E140A, 0x3264C8, 0x1E140A, 0x1E140A}));
}

// Below 8 bits too, and whoever reads the pixel data: libpng's own check of
// the indexes runs only in its transformations, which the decoder does not use.
TEST(PngSamples, IndexBeyondAShortPaletteShowsEntryZeroOnBothPaths)
{
    // 4-bit indexes 0 to 3 over a PLTE of two entries.
    PngLayout layout = layoutOf(PngColour::Palette, 4);
    layout.palette = {{10, 20, 30, 255}, {200, 100, 50, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}};
    const TestImage image{4,
                          1,
                          {10 * 257, 20 * 257, 30 * 257, 0xFFFF, 200 * 257, 100 * 257, 50 * 257, 0xFFFF, 257,
                           257, 257, 0xFFFF, 2 * 257, 2 * 257, 2 * 257, 0xFFFF}};
    Bytes png = pngFile(image, layout);
    const std::size_t plte = chunkAt(png, "PLTE");
    png.erase(png.begin() + static_cast<long>(plte + 8 + 6), png.begin() + static_cast<long>(plte + 8 + 12));
    png[plte + 3] = 6;
    fixCrc(png, plte);
    for (const PngPath path : {PngPath::Own, PngPath::Libpng}) {
        const PngPath saved = pngPath();
        pngPath() = path;
        EXPECT_THAT(fullPath(png, kName).picture.pixels(),
                    ElementsAreArray<TColor>({0x1E140A, 0x3264C8, 0x1E140A, 0x1E140A}));
        pngPath() = saved;
    }
}

TEST(PngSamples, GammaProfileAndSignificantBitsChangeNothing)
{
    // Qt applies none of them.
    const Bytes png = pngFile(threeByTwo(), layoutOf(PngColour::Rgb, 8));
    const Bytes extras = [] {
        Bytes e = pngChunk("gAMA", {0, 0, 0x4E, 0x20});                         // gamma 0.2
        const Bytes sbit = pngChunk("sBIT", {4, 4, 4});                         // 4 significant bits
        const Bytes iccp = pngChunk("iCCP", {'x', 0, 0, 0x78, 0x9C, 1, 2, 3});  // not a profile at all
        e.insert(e.end(), sbit.begin(), sbit.end());
        e.insert(e.end(), iccp.begin(), iccp.end());
        return e;
    }();
    const Outcome o = fullPath(inserted(png, chunkAt(png, "IDAT"), extras), kName);
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.picture == fullPath(png, kName).picture);
}

// ---- the fitted path ----------------------------------------------------

struct SkipCase {
    const char* name;
    PngLayout layout;
};

PngLayout withPalette(int depth)
{
    PngLayout l = layoutOf(PngColour::Palette, depth);
    std::mt19937 random(4);
    for (int i = 0; i < (1 << depth); ++i)
        l.palette.push_back({static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                             static_cast<std::uint8_t>(random()),
                             static_cast<std::uint8_t>(i % 3 == 0 ? random() : 255)});
    return l;
}

const SkipCase kSkipCases[] = {
    {"Grey1", layoutOf(PngColour::Grey, 1)},
    {"Grey2", layoutOf(PngColour::Grey, 2)},
    {"Grey4", layoutOf(PngColour::Grey, 4)},
    {"Grey8", layoutOf(PngColour::Grey, 8)},
    {"Grey16", layoutOf(PngColour::Grey, 16)},
    {"Grey8Key", layoutOf(PngColour::Grey, 8, {{0x40, 0, 0}})},
    {"GreyAlpha8", layoutOf(PngColour::GreyAlpha, 8)},
    {"GreyAlpha16", layoutOf(PngColour::GreyAlpha, 16)},
    {"Rgb8", layoutOf(PngColour::Rgb, 8)},
    {"Rgb16", layoutOf(PngColour::Rgb, 16)},
    {"Rgba8", layoutOf(PngColour::Rgba, 8)},
    {"Rgba16", layoutOf(PngColour::Rgba, 16)},
    {"Palette1", withPalette(1)},
    {"Palette2", withPalette(2)},
    {"Palette4", withPalette(4)},
    {"Palette8", withPalette(8)},
};

PRINT_CASE_BY_NAME(SkipCase);

class PngSkipping : public ::testing::TestWithParam<SkipCase> {};

TEST_P(PngSkipping, FittedAndRandomSkipsGiveTheFullPathsPixels)
{
    struct Size {
        int width;
        int height;
    };
    for (const bool interlaced : {false, true}) {
        for (const Size size : {Size{129, 161}, Size{17, 300}, Size{601, 399}, Size{40, 1001}, Size{1, 1}}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                         (interlaced ? " interlaced" : ""));
            PngLayout layout = GetParam().layout;
            layout.interlaced = interlaced;
            layout.compressionLevel = 1;
            const Bytes png = pngFile(noiseImage(size.width, size.height, 5, true), layout);
            const Picture full = fullPath(png, kName).picture;
            ASSERT_EQ(full.width(), size.width);
            ASSERT_EQ(full.height(), size.height);
            expectFittedPathAgrees(png, full);
            expectRandomSkipsAgree(png, full, size.width);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngSkipping, ::testing::ValuesIn(kSkipCases), caseName);

// ---- damaged files ------------------------------------------------------

// 10 x 9 RGB stored without compression: the signature, IHDR (8..32), then
// IDAT from 33, its zlib stream at 41 (2 header bytes, a 5-byte stored block
// header), so row r (filter byte and 30 samples) takes bytes 48 + 31 r to
// 78 + 31 r; the Adler-32 at 327, the CRC at 331, IEND at 335.
Bytes storedTenByNine(bool interlaced = false)
{
    PngLayout layout = layoutOf(PngColour::Rgb, 8);
    layout.compressionLevel = 0;
    layout.interlaced = interlaced;
    return pngFile(noiseImage(10, 9, 1), layout);
}

TEST(PngDamage, CutFilesNameTheRowWhereTheirDataEnds)
{
    const Bytes png = storedTenByNine();
    ASSERT_EQ(png.size(), 347u);
    ASSERT_EQ(chunkAt(png, "IEND"), 335u);
    struct Case {
        std::size_t size;
        const char* error;
    };
    const Case cases[] = {
        {20, "the file ends inside its PNG header"},
        {33, "the file ends at row 1 of 9"},  // after IHDR
        {58, "the file ends at row 1 of 9"},  // inside row 1
        {48 + 31 * 4 + 10, "the file ends at row 5 of 9"},
        {48 + 31 * 8 + 30, "the file ends at row 9 of 9"},
        {327, "the file ends at row 9 of 9"},  // all rows, but no checksum
        {333, "the file ends at row 9 of 9"},  // inside the IDAT's CRC
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOnEveryPath(firstBytes(png, c.size), kName),
                  "Cannot read picture file t.png: " + std::string(c.error))
            << "cut at " << c.size;

    // Adam7 stores pass 5 (rows 2 and 6, five pixels each, 16 bytes a row) at
    // stream bytes 53 to 84: byte 74 is in row 7's part.
    EXPECT_EQ(errorOnEveryPath(firstBytes(storedTenByNine(true), 48 + 74), kName),
              "Cannot read picture file t.png: the file ends at row 7 of 9");
}

TEST(PngDamage, EveryCutIsAnErrorAndTheSameOnEveryPath)
{
    for (const SkipCase& c : kSkipCases) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : ""));
            PngLayout layout = c.layout;
            layout.interlaced = interlaced;
            const Bytes png = pngFile(noiseImage(40, 300, 9, true), layout);
            const std::size_t idat = chunkAt(png, "IDAT");
            const std::size_t end = chunkAt(png, "IEND");
            for (int step = 0; step < 6; ++step) {
                const std::size_t size = idat + (end - idat) * static_cast<std::size_t>(step) / 6 + 1;
                EXPECT_THAT(errorOnEveryPath(firstBytes(png, size), kName),
                            MatchesRegex(".*: the file ends at row [0-9]+ of 300"))
                    << "cut at " << size;
            }
        }
    }
}

TEST(PngDamage, FileEndingAfterThePixelDataIsComplete)
{
    // No IEND: the pixels are all there (Qt refuses such a file).
    const Bytes png = storedTenByNine();
    const Bytes withoutEnd = firstBytes(png, chunkAt(png, "IEND"));
    EXPECT_EQ(errorOnEveryPath(withoutEnd, kName), "");
    EXPECT_TRUE(fullPath(withoutEnd, kName).picture == fullPath(png, kName).picture);
}

TEST(PngDamage, CrcErrorsAreErrorsOnEveryChunk)
{
    const Bytes png = pngFile(noiseImage(30, 20, 2), layoutOf(PngColour::Rgba, 8));
    const auto withBadCrc = [](Bytes bytes, std::size_t at) {
        bytes[at + 8 + chunkLength(bytes, at)] ^= 0x01;
        return bytes;
    };
    // An ancillary chunk only warns in libpng (and Qt shows the picture).
    Bytes text = pngChunk("tEXt", {'a', 0, 'b'});
    text.back() ^= 0x01;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"IHDR", withBadCrc(png, chunkAt(png, "IHDR")), "IHDR: CRC error"},
        {"IDAT", withBadCrc(png, chunkAt(png, "IDAT")), "IDAT: CRC error"},
        {"IEND", withBadCrc(png, chunkAt(png, "IEND")), "IEND: CRC error"},
        {"tEXt before the pixels", inserted(png, chunkAt(png, "IDAT"), text), "tEXt: CRC error"},
        {"tEXt after the pixels", inserted(png, chunkAt(png, "IEND"), text), "tEXt: CRC error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOnEveryPath(c.bytes, kName), "Cannot read picture file t.png: " + std::string(c.error))
            << c.name;
}

TEST(PngDamage, ZlibChecksumAndDataAreChecked)
{
    struct Case {
        const char* name;
        Bytes png;
    };
    PngLayout large = layoutOf(PngColour::Rgb, 8);
    // Small (read byte by byte near its end from the start), and several IDAT chunks long.
    for (const Case& c :
         {Case{"small", storedTenByNine()}, Case{"several IDATs", pngFile(noiseImage(100, 100, 3), large)}}) {
        SCOPED_TRACE(c.name);
        // The last byte of the zlib stream is the Adler-32's low byte.
        Bytes badAdler = c.png;
        const std::size_t iend = chunkAt(badAdler, "IEND");
        std::size_t idat = chunkAt(badAdler, "IDAT");  // the last IDAT, just before IEND
        while (idat + 12 + chunkLength(badAdler, idat) < iend) idat += 12 + chunkLength(badAdler, idat);
        badAdler[idat + 8 + chunkLength(badAdler, idat) - 1] ^= 0x01;
        fixCrc(badAdler, idat);
        EXPECT_EQ(errorOnEveryPath(badAdler, kName),
                  "Cannot read picture file t.png: IDAT: incorrect data check");
    }

    // The checksum in an IDAT chunk of its own: libpng meets it only after the
    // last row, where it merely warns.
    const Bytes png = storedTenByNine();
    const auto split = [&png](std::uint8_t adlerLowByte) {
        Bytes stream(png.begin() + 41, png.begin() + 41 + 290);
        stream.back() = adlerLowByte;
        Bytes out(png.begin(), png.begin() + 33);
        for (const Bytes& c : {pngChunk("IDAT", Bytes(stream.begin(), stream.end() - 4)),
                               pngChunk("IDAT", Bytes(stream.end() - 4, stream.end())), pngChunk("IEND", {})})
            out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    EXPECT_EQ(errorOnEveryPath(split(png[41 + 289]), kName), "");
    EXPECT_EQ(errorOnEveryPath(split(png[41 + 289] ^ 0x01), kName),
              "Cannot read picture file t.png: IDAT: incorrect data check");

    // A stored block whose length check fails.
    Bytes badBlock = storedTenByNine();
    badBlock[41 + 4] ^= 0x01;
    fixCrc(badBlock, 33);
    EXPECT_EQ(errorOnEveryPath(badBlock, kName),
              "Cannot read picture file t.png: IDAT: invalid stored block lengths");
}

// The file of storedTenByNine with its IDAT made from other row bytes.
Bytes withRows(const Bytes& rows)
{
    const Bytes png = storedTenByNine();
    Bytes stream(compressBound(static_cast<uLong>(rows.size())));
    uLongf size = static_cast<uLongf>(stream.size());
    EXPECT_EQ(compress2(stream.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 9), Z_OK);
    stream.resize(size);
    return concat({Bytes(png.begin(), png.begin() + 33), pngChunk("IDAT", stream), pngChunk("IEND", {})});
}

TEST(PngDamage, RowFiltersAndTheAmountOfDataAreChecked)
{
    // The nine rows of storedTenByNine, 31 bytes each from its filter byte.
    const Bytes png = storedTenByNine();
    const Bytes rows(png.begin() + 48, png.begin() + 48 + 31 * 9);
    ASSERT_EQ(errorOnEveryPath(withRows(rows), kName), "");
    Bytes badFilter = rows;
    badFilter[31 * 4] = 5;
    struct Case {
        const char* name;
        Bytes png;
        const char* error;
    };
    const Case cases[] = {
        {"filter type 5 in row 5", withRows(badFilter), "bad adaptive filter value"},
        {"a stream of eight rows", withRows(Bytes(rows.begin(), rows.end() - 31)), "Not enough image data"},
        {"a stream of half a row", withRows(Bytes(rows.begin(), rows.begin() + 15)), "Not enough image data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOnEveryPath(c.png, kName), "Cannot read picture file t.png: " + std::string(c.error))
            << c.name;
}

TEST(PngDamage, ZlibWindowSmallerThanTheDataIsLibpngsToJudge)
{
    // A 256-byte window over 279 bytes of stored rows: zlib takes it (stored
    // blocks have no distances), and so must we, on every path.
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "plain");
        const Bytes png = storedTenByNine(interlaced);
        Bytes small = png;
        small[41] = 0x08;                                               // CINFO 0, deflate
        small[42] = static_cast<std::uint8_t>(31 - (0x08 * 256 % 31));  // the header's check bits
        fixCrc(small, 33);
        const Picture expected = fullPath(png, kName).picture;
        EXPECT_EQ(errorOnEveryPath(small, kName), "");
        EXPECT_TRUE(fullPath(small, kName).picture == expected);
        expectFittedPathAgrees(small, expected);
    }
}

// Chooses the inflater for one scope.
class EngineChoice {
public:
    explicit EngineChoice(InflateEngine engine) : saved_(inflateEngine()) { inflateEngine() = engine; }
    EngineChoice(const EngineChoice&) = delete;
    EngineChoice& operator=(const EngineChoice&) = delete;
    ~EngineChoice() { inflateEngine() = saved_; }

private:
    InflateEngine saved_;
};

TEST(PngInflaters, ZlibAndIsalGiveTheSamePixelsAndErrors)
{
    if (!inflateEngineAvailable(InflateEngine::Isal)) GTEST_SKIP() << "built without ISA-L";
    for (const SkipCase& c : kSkipCases) {
        SCOPED_TRACE(c.name);
        // Large enough for several IDAT chunks and inflate calls.
        const Bytes png = pngFile(noiseImage(601, 399, 7, true), c.layout);
        Bytes badAdler = png;
        const std::size_t iend = chunkAt(badAdler, "IEND");
        badAdler[iend - 5] ^= 0x01;  // the Adler-32's low byte, before the last IDAT's CRC
        std::size_t idat = chunkAt(badAdler, "IDAT");
        while (idat + 12 + chunkLength(badAdler, idat) < iend) idat += 12 + chunkLength(badAdler, idat);
        fixCrc(badAdler, idat);

        Outcome byEngine[2];
        std::string adlerError[2];
        for (const InflateEngine engine : {InflateEngine::Isal, InflateEngine::Zlib}) {
            const EngineChoice choice(engine);
            const int i = engine == InflateEngine::Isal ? 0 : 1;
            byEngine[i] = fullPath(png, kName);
            expectFittedPathAgrees(png, byEngine[i].picture);
            adlerError[i] = errorOnEveryPath(badAdler, kName);
        }
        EXPECT_EQ(byEngine[0].error, "");
        EXPECT_TRUE(byEngine[0].picture == byEngine[1].picture);
        EXPECT_EQ(adlerError[0], "Cannot read picture file t.png: IDAT: incorrect data check");
        EXPECT_EQ(adlerError[1], adlerError[0]);
    }
}

TEST(PngInflaters, HuffmanCodesGetZlibsVerdictWithEitherInflater)
{
    for (const HuffmanCodeCase& c : huffmanCodeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes png = fourByTwoGreyPng(c.stream);
        for (const InflateEngine engine : {InflateEngine::Isal, InflateEngine::Zlib}) {
            if (!inflateEngineAvailable(engine)) continue;
            const EngineChoice choice(engine);
            SCOPED_TRACE(engine == InflateEngine::Isal ? "ISA-L" : "zlib");
            const std::string expected =
                *c.error ? std::string("Cannot read picture file t.png: IDAT: ") + c.error : "";
            EXPECT_EQ(errorOnEveryPath(png, kName), expected);
            if (!*c.error) {
                EXPECT_TRUE(fullPath(png, kName).picture == Picture(4, 2, 0x00000000u));
            }
        }
    }
}

// A zlib stream of `data` by zlib, flushed every `flushEvery` bytes: a block
// ends there (with an empty stored block after it), and the next one reaches
// back across it.
Bytes flushedStream(const Bytes& data, int strategy, std::size_t flushEvery)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + data.size() / flushEvery * 16 + 64);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < data.size(); at += flushEvery) {
        const std::size_t n = std::min(flushEvery, data.size() - at);
        z.next_in = const_cast<Bytef*>(data.data() + at);
        z.avail_in = static_cast<uInt>(n);
        EXPECT_EQ(deflate(&z, at + n == data.size() ? Z_FINISH : Z_SYNC_FLUSH),
                  at + n == data.size() ? Z_STREAM_END : Z_OK);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The inflater over `stream` handed in pieces of `piece` bytes, as the PNG
// reader hands them; the bytes, and whether the stream ended.
std::optional<Bytes> inflatedInPieces(const Bytes& stream, std::size_t piece)
{
    const auto inflater = makeInflater();
    std::size_t fed = std::min(piece, stream.size());
    inflater->setInput(stream.data(), fed);
    Bytes got;
    std::uint8_t out[1000];
    for (;;) {
        const std::size_t before = inflater->inputLeft();
        std::size_t written = 0;
        const Inflater::Status status = inflater->inflate(out, sizeof out, written);
        got.insert(got.end(), out, out + written);
        if (status == Inflater::Status::End) return got;
        if (status == Inflater::Status::Error) return std::nullopt;
        if (written > 0 || inflater->inputLeft() != before) continue;
        if (inflater->inputLeft() > 0 || fed == stream.size()) return std::nullopt;
        const std::size_t n = std::min(piece, stream.size() - fed);
        inflater->setInput(stream.data() + fed, n);
        fed += n;
    }
}

TEST(PngInflaters, BlocksOfEveryKindInPiecesOfAnySizeGiveTheirBytes)
{
    // 70 KB of runs and repeats, so that matches reach across blocks and up to 32 KiB back.
    Bytes data;
    std::mt19937 random(7);
    while (data.size() < 70000) {
        if (data.size() > 40000 && random() % 3 == 0) {
            const std::size_t from = data.size() - 32768 + random() % 1000;
            data.insert(data.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                        data.begin() + static_cast<std::ptrdiff_t>(from + 200));
        } else {
            data.insert(data.end(), 1 + random() % 40, static_cast<std::uint8_t>(random() % 7 * 40));
        }
    }
    struct Stream {
        const char* name;
        int strategy;
        std::size_t flushEvery;
    };
    for (const Stream& s : {Stream{"dynamic codes, one block", Z_DEFAULT_STRATEGY, data.size()},
                            Stream{"dynamic codes, flushed", Z_DEFAULT_STRATEGY, 997},
                            Stream{"fixed codes, flushed", Z_FIXED, 1499}}) {
        const Bytes stream = flushedStream(data, s.strategy, s.flushEvery);
        for (const InflateEngine engine : {InflateEngine::Isal, InflateEngine::Zlib}) {
            if (!inflateEngineAvailable(engine)) continue;
            const EngineChoice choice(engine);
            for (const std::size_t piece :
                 {std::size_t{1}, std::size_t{7}, std::size_t{300}, stream.size()}) {
                SCOPED_TRACE(std::string(s.name) + (engine == InflateEngine::Isal ? ", ISA-L" : ", zlib") +
                             ", pieces of " + std::to_string(piece));
                const std::optional<Bytes> got = inflatedInPieces(stream, piece);
                ASSERT_TRUE(got.has_value());
                EXPECT_TRUE(*got == data);
            }
        }
    }
}

TEST(PngDamage, SurplusDataAfterThePixelsIsLetPass)
{
    // zlib data beyond the last row: libpng only warns, and Qt shows the picture.
    Bytes png = storedTenByNine();
    png = inserted(png, 327 + 4, {1, 2, 3});  // after the Adler-32, inside the IDAT
    png[36] = static_cast<std::uint8_t>(png[36] + 3);
    fixCrc(png, 33);
    EXPECT_EQ(errorOnEveryPath(png, kName), "");
    EXPECT_TRUE(fullPath(png, kName).picture == fullPath(storedTenByNine(), kName).picture);
}

TEST(PngDamage, LibpngPrintsNothing)
{
    Bytes damaged = storedTenByNine();
    damaged = inserted(damaged, 33, pngChunk("tEXt", {'a', 'b'}));  // no keyword end: libpng warns
    damaged[damaged.size() - 20] ^= 0x01;
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    errorOnEveryPath(damaged, kName);
    errorOnEveryPath(firstBytes(damaged, 200), kName);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(PngDamage, AFailedReadComesThroughAsItself)
{
    const Bytes png = pngFile(noiseImage(300, 300, 2), layoutOf(PngColour::Rgb, 8));
    const FailingSource source(png, png.size() / 2);
    EXPECT_THROW(readAllRows(*openPictureDecoder(source, "t.png")), EInOutError);
}

// ---- bounds -------------------------------------------------------------

// The signature, an IHDR for the given size (8-bit RGBA), an IDAT without data.
Bytes headerClaiming(std::uint32_t width, std::uint32_t height)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    putBe32(ihdr, width);
    putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    for (const Bytes& c : {pngChunk("IHDR", ihdr), pngChunk("IDAT", {})})
        png.insert(png.end(), c.begin(), c.end());
    return png;
}

TEST(PngBounds, HugeSizeIsRefusedWithTheLimitMessage)
{
    EXPECT_EQ(
        errorOnEveryPath(headerClaiming(100000, 100000), kName),
        "Cannot read picture file t.png: Picture too large: 100000 x 100000 pixels exceed the decoding limit "
        "of 512 MiB");
    EXPECT_EQ(
        errorOnEveryPath(headerClaiming(1, 0x7FFFFFFF), kName),
        "Cannot read picture file t.png: Picture too large: 1 x 2147483647 pixels exceed the decoding limit "
        "of 512 MiB");
}

TEST(PngBounds, WidthBeyondLibpngsOwnDefaultLimitDecodes)
{
    // libpng would refuse more than a million columns; our limit is on pixels.
    TestImage line{2000000, 1, std::vector<std::uint16_t>(2000000 * 4, 0xFFFF)};
    line.rgba[4 * 1999999] = 0;
    const Picture p = fullPath(pngFile(line, layoutOf(PngColour::Grey, 1)), kName).picture;
    ASSERT_EQ(p.width(), 2000000);
    EXPECT_EQ(p.pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(p.pixel(1999999, 0), 0x000000u);
}

// ---- which reader reads the pixel data ---------------------------------

// Reads `png` and tells which reader took its pixel data: our own alone, or
// libpng after it (or from the start).
enum class Took { Own, Libpng };
Took pathTaken(const Bytes& png)
{
    const PngReads before = pngReads();
    (void)fullPath(png, kName);
    const PngReads after = pngReads();
    EXPECT_LE(after.own - before.own, 1u);
    return after.libpng > before.libpng ? Took::Libpng : Took::Own;
}

TEST(PngPaths, CommonFilesAreReadByOurOwnReader)
{
    for (const SkipCase& c : kSkipCases) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : ""));
            PngLayout layout = c.layout;
            layout.interlaced = interlaced;
            // Large enough for libpng's writer to declare the whole window:
            // a smaller one than the data is a departure.
            EXPECT_EQ(pathTaken(pngFile(noiseImage(300, 120, 2, true), layout)), Took::Own);
        }
    }
    EXPECT_EQ(pathTaken(storedTenByNine()), Took::Own);
    EXPECT_EQ(pathTaken(pngFile(noiseImage(300, 200, 3), layoutOf(PngColour::Rgb, 8))), Took::Own);
}

TEST(PngPaths, EachDepartureIsLeftToLibpng)
{
    const Bytes png = storedTenByNine();
    Bytes badCrc = png;
    badCrc[331] ^= 0x01;
    Bytes badFilter = png;
    badFilter[48 + 31 * 4] = 5;
    fixCrc(badFilter, 33);
    Bytes smallWindow = png;
    smallWindow[41] = 0x08;
    smallWindow[42] = static_cast<std::uint8_t>(31 - (0x08 * 256 % 31));
    fixCrc(smallWindow, 33);
    // The zlib header split over two IDAT chunks.
    const Bytes stream(png.begin() + 41, png.begin() + 41 + 290);
    const Bytes splitHeader = concat(
        {Bytes(png.begin(), png.begin() + 33), pngChunk("IDAT", Bytes(stream.begin(), stream.begin() + 1)),
         pngChunk("IDAT", Bytes(stream.begin() + 1, stream.end())), pngChunk("IEND", {})});
    // Another chunk between the IDAT chunks.
    const Bytes between = concat(
        {Bytes(png.begin(), png.begin() + 33), pngChunk("IDAT", Bytes(stream.begin(), stream.begin() + 100)),
         pngChunk("tEXt", {'a', 0, 'b'}), pngChunk("IDAT", Bytes(stream.begin() + 100, stream.end())),
         pngChunk("IEND", {})});
    struct Case {
        const char* name;
        Bytes png;
    };
    for (const Case& c :
         {Case{"a cut in the rows", firstBytes(png, 200)}, Case{"a bad IDAT CRC", badCrc},
          Case{"filter type 5", badFilter}, Case{"a window smaller than the data", smallWindow},
          Case{"the zlib header over two chunks", splitHeader}, Case{"a chunk between the IDATs", between}}) {
        EXPECT_EQ(pathTaken(c.png), Took::Libpng) << c.name;
    }
}

TEST(PngPaths, LibpngAloneGivesTheSamePixels)
{
    for (const SkipCase& c : kSkipCases) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (interlaced ? " interlaced" : ""));
            PngLayout layout = c.layout;
            layout.interlaced = interlaced;
            const Bytes png = pngFile(noiseImage(41, 23, 6, true), layout);
            const Picture own = fullPath(png, kName).picture;
            const PngPath saved = pngPath();
            pngPath() = PngPath::Libpng;
            const Outcome libpng = fullPath(png, kName);
            expectFittedPathAgrees(png, own);
            pngPath() = saved;
            EXPECT_EQ(libpng.error, "");
            EXPECT_TRUE(libpng.picture == own);
        }
    }
}

}  // namespace
