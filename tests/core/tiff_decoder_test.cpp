// The TIFF decoder over libtiff: small files of each layout with their pixels
// written out, the corrections to what TIFFRGBAImage gives (16-bit rounding,
// alpha over white, orientation left alone), files cut short and damaged, the
// size limit, and the fitted path (skipRows) against reading every row.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "support/bytes.h"
#include "support/case_names.h"
#include "support/decode_paths.h"
#include "support/tiff_file.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testpics::Bytes;
using testpics::errorOnEveryPath;
using testpics::expectFittedPathAgrees;
using testpics::fullPath;
using testpics::TestImage;
using testpics::TiffAlpha;
using testpics::TiffCompression;
using testpics::TiffLayout;
using testpics::TiffPhotometric;

// Each test builds a small TIFF in memory from a 16-bit RGBA test image and a layout, runs it
// through the decoder, and compares the pixels or the error text with values fixed in the test.
// Damaged and odd files start as good ones and have bytes cut, overwritten or patched; the helpers
// that patch a tag count on a little-endian file with its directory at offset 8. Error tests on
// damaged files mostly go through errorOnEveryPath, so the full and the fitted path must agree on
// the message. The parameterised suite at the end takes the decoder's own full result as its
// reference, which lets it cover lossy layouts too.
constexpr char kName[] = "test.tif";
constexpr TColor W = kWhite;

const TestImage kSixColours = testpics::sixColours();
// TColor holds blue in the high byte and red in the low one, so 0x0000FF is red and 0x1E140A is
// red 10, green 20, blue 30. Six different colours in 3 x 2 pixels make any swapped channel, row
// or column show.
const std::vector<TColor> kSixColoursDecoded = {0x0000FF, 0x00FF00, 0xFF0000, 0x1E140A, 0xFFFFFF, 0x000000};

// The file without its last `count` bytes.
Bytes withoutLast(const Bytes& file, std::size_t count)
{
    // The subtraction is unsigned: a count above the file's size would wrap round to a huge
    // length, so callers keep it within the file.
    return testpics::firstBytes(file, file.size() - count);
}

// Where the entry of `tag` stands in a little-endian file whose directory
// stands at offset 8 (the writer's default); 0 when it has none.
std::size_t tagEntry(const Bytes& file, std::uint16_t tag)
{
    // A TIFF directory opens with a 2-byte count of its entries, and each entry takes 12 bytes.
    // With the directory at 8 the first entry is therefore at 10 and the third at 10 + 12 x 2 =
    // 34.
    const std::size_t entries = testpics::getLe16(file, 8);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = 10 + 12 * i;
        if (testpics::getLe16(file, at) == tag) return at;
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value must still
    // be returned. Zero cannot be mistaken for an entry, because the file header stands there, and
    // both callers then hand the file back unpatched.
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

// Rewrites a tag of such a file as one LONG value.
Bytes withTag(Bytes file, std::uint16_t tag, std::uint32_t value)
{
    if (const std::size_t at = tagEntry(file, tag); at != 0) {
        // An entry holds the tag in bytes 0 and 1, the type in 2 and 3, the count in 4 to 7 and
        // the value in 8 to 11. Type 4 is LONG, and one LONG fits into the value field itself, so
        // nothing else in the file moves and the offsets to the pixels stay right.
        testpics::setLe16(file, at + 2, 4);
        testpics::setLe32(file, at + 4, 1);
        testpics::setLe32(file, at + 8, value);
    }
    return file;
}

// Gives a tag of such a file another number.
Bytes renamedTag(Bytes file, std::uint16_t tag, std::uint16_t to)
{
    // Only the number changes; type, count and value stay, and so does the entry's place. The
    // directory may thus end up out of ascending order, which the test on libtiff's warnings
    // relies on.
    if (const std::size_t at = tagEntry(file, tag); at != 0) testpics::setLe16(file, at, to);
    return file;
}

// One named way to store a picture. The name only labels failures through SCOPED_TRACE, so it may
// hold spaces. Members left out of the braces keep TiffLayout's defaults, and those given must
// follow the order in which TiffLayout declares them, or the initialiser does not compile.
struct LayoutCase {
    const char* name;
    TiffLayout layout;
};

// ---- Pixels written out -----------------------------------------------------

TEST(TiffDecoder, LosslessLayoutsKeepEveryColour)
{
    // One expected list serves for these cases because none of them loses colour. The picture is
    // smaller than a single 16 x 16 tile, so the tiled cases also check that the padding right of
    // column 3 and below row 2 stays out of the result.
    const std::vector<LayoutCase> cases = {
        {"strips", {}},
        {"one row a strip", {.rowsPerStrip = 1}},
        {"tiles", {.tileWidth = 16, .tileHeight = 16}},
        {"planes", {.planar = true}},
        {"planes in tiles", {.planar = true, .tileWidth = 16, .tileHeight = 32}},
        {"LZW", {.compression = TiffCompression::Lzw}},
        {"LZW with predictor", {.compression = TiffCompression::Lzw, .predictor = true}},
        {"Deflate with predictor, tiles",
         {.compression = TiffCompression::Deflate, .tileWidth = 16, .tileHeight = 16, .predictor = true}},
        {"PackBits", {.compression = TiffCompression::PackBits}},
        {"Zstd", {.compression = TiffCompression::Zstd}},
        {"LZMA", {.compression = TiffCompression::Lzma}},
        {"big-endian", {.bigEndian = true}},
        {"FillOrder 2", {.lsbFirst = true}},
        {"16-bit", {.bitsPerSample = 16}},
        {"16-bit big-endian planes", {.bitsPerSample = 16, .planar = true, .bigEndian = true}},
        {"16-bit tiles, LZW",
         {.compression = TiffCompression::Lzw, .bitsPerSample = 16, .tileWidth = 16, .tileHeight = 16}},
        {"directory after the pixels", {.directoryFirst = false}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = decodePictureBytes(testpics::tiffFile(kSixColours, c.layout), kName);
        // The size is checked apart from the pixels, since a 2 x 3 picture with the same six
        // values in a row would pass the list comparison. ASSERT leaves the whole test, so the
        // cases after a wrong size do not run.
        ASSERT_EQ(p.width(), 3);
        ASSERT_EQ(p.height(), 2);
        EXPECT_THAT(p.pixels(), ElementsAreArray(kSixColoursDecoded));
    }
}

// libtiff keeps only the high byte of 16-bit grey; RGB it rounds. Both round here.
TEST(TiffDecoder, SixteenBitSamplesAreRoundedNotTruncated)
{
    // Grey 0x00FF, 0x01FF, 0xFF00 and 0xFFFF, opaque.
    const TestImage image{4,
                          1,
                          {0x00FF, 0x00FF, 0x00FF, 0xFFFF, 0x01FF, 0x01FF, 0x01FF, 0xFFFF, 0xFF00, 0xFF00,
                           0xFF00, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};
    const std::vector<LayoutCase> cases = {
        {"RGB", {.bitsPerSample = 16}},
        {"RGB in planes, big-endian", {.bitsPerSample = 16, .planar = true, .bigEndian = true}},
        {"RGB, LZW", {.compression = TiffCompression::Lzw, .bitsPerSample = 16}},
        {"grey", {.photometric = TiffPhotometric::MinIsBlack, .bitsPerSample = 16}},
        {"grey, big-endian",
         {.photometric = TiffPhotometric::MinIsBlack, .bitsPerSample = 16, .bigEndian = true}},
        {"grey, LZW",
         {.compression = TiffCompression::Lzw,
          .photometric = TiffPhotometric::MinIsBlack,
          .bitsPerSample = 16}},
        {"grey, white is zero", {.photometric = TiffPhotometric::MinIsWhite, .bitsPerSample = 16}},
        {"grey tiles, Deflate",
         {.compression = TiffCompression::Deflate,
          .photometric = TiffPhotometric::MinIsBlack,
          .bitsPerSample = 16,
          .tileWidth = 16,
          .tileHeight = 16}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x00FF / 257 = 0.99 gives 1 where the high byte is 0; 0x01FF / 257 = 1.99 gives 2 where
        // it is 1; 0xFF00 / 257 = 254.01 gives 254 where it is 255. Inverted samples come out
        // alike: the inverse of 0x00FF is 0xFF00, which rounds to 254, and 255 - 254 is 1 again.
        EXPECT_THAT(decodePictureBytes(testpics::tiffFile(image, c.layout), kName).pixels(),
                    ElementsAreArray<TColor>({0x010101, 0x020202, 0xFEFEFE, 0xFFFFFF}));
    }
}

TEST(TiffDecoder, AssociatedColourAboveItsAlphaStaysWhiteInsteadOfOverflowing)
{
    // Premultiplied colour can never exceed its alpha; a file that says so
    // anyway lifts to more than 255 over white, which must stop at 255 and
    // not carry into the next channel. Written unassociated (as given), then
    // the ExtraSamples value (tag 338, SHORT, count 1) is changed to associated.
    const TestImage image = testpics::imageFromRgba8(1, 1, {{200, 60, 200, 100}});
    Bytes tiff = testpics::tiffFile(image, {.alpha = TiffAlpha::Unassociated});
    // The start of the directory entry in little-endian order: 0x0152 is 338, type 3, count 1, and
    // value 2 for unassociated alpha. Searching for ten bytes rather than the tag alone makes a
    // chance match elsewhere in the file unlikely.
    const Bytes entry = {0x52, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00};
    const auto at = std::search(tiff.begin(), tiff.end(), entry.begin(), entry.end());
    // This has to be an ASSERT: with no match the next line would write beyond the end of the
    // vector.
    ASSERT_NE(at, tiff.end());
    // Byte 8 is the low byte of the value, and 1 stands for associated alpha. The decoder then
    // takes the colour as already multiplied and adds only the white that shows through, 255 - 100
    // = 155. Red would reach 355, or 0x163, whose upper bit would land in the green byte if it
    // were not held at 255.
    at[8] = 0x01;
    // Red and blue: 200 + 155 stops at 255; green: 60 + 155 = 215.
    EXPECT_EQ(decodePictureBytes(tiff, kName).pixel(0, 0), 0xFFD7FFu);
}

TEST(TiffDecoder, AlphaIsLaidOverWhite)
{
    // Transparent, half transparent (round(c 128 / 255) + 127), opaque.
    const TestImage image =
        testpics::imageFromRgba8(3, 1, {{10, 20, 30, 0}, {100, 200, 0, 128}, {1, 2, 3, 255}});
    // At alpha 128, 100 gives round(50.2) + 127 = 177 (0xB1), 200 gives round(100.4) + 127 = 227
    // (0xE3), and 0 gives 127 (0x7F). At alpha 0 the stored colour must not matter, and at 255 it
    // must come through unchanged.
    const std::vector<TColor> colour = {W, 0x7FE3B1, 0x030201};
    const std::vector<TColor> grey = {W, 0xB1B1B1, 0x010101};  // grey takes the red channel
    const TiffPhotometric kGrey = TiffPhotometric::MinIsBlack;
    struct Case {
        const char* name;
        TiffLayout layout;
        // A reference, so each case points at one of the lists above instead of copying it. Those
        // lists must outlive the cases; a temporary list written straight into a case would leave
        // the reference dangling.
        const std::vector<TColor>& expected;
    };
    const std::vector<Case> cases = {
        {"associated", {.alpha = TiffAlpha::Associated}, colour},
        {"unassociated", {.alpha = TiffAlpha::Unassociated}, colour},
        {"unspecified extra sample, taken as unassociated", {.alpha = TiffAlpha::Unspecified}, colour},
        {"unassociated in planes", {.alpha = TiffAlpha::Unassociated, .planar = true}, colour},
        {"unassociated tiles, LZW",
         {.compression = TiffCompression::Lzw,
          .alpha = TiffAlpha::Unassociated,
          .tileWidth = 16,
          .tileHeight = 16},
         colour},
        {"16-bit associated", {.bitsPerSample = 16, .alpha = TiffAlpha::Associated}, colour},
        {"16-bit unassociated in planes",
         {.bitsPerSample = 16, .alpha = TiffAlpha::Unassociated, .planar = true},
         colour},
        {"16-bit unspecified", {.bitsPerSample = 16, .alpha = TiffAlpha::Unspecified}, colour},
        {"grey, associated", {.photometric = kGrey, .alpha = TiffAlpha::Associated}, grey},
        {"grey, unassociated", {.photometric = kGrey, .alpha = TiffAlpha::Unassociated}, grey},
        {"grey, unassociated, LZW",
         {.compression = TiffCompression::Lzw, .photometric = kGrey, .alpha = TiffAlpha::Unassociated},
         grey},
        {"grey in planes, unassociated",
         {.photometric = kGrey, .alpha = TiffAlpha::Unassociated, .planar = true},
         grey},
        {"16-bit grey, associated",
         {.photometric = kGrey, .bitsPerSample = 16, .alpha = TiffAlpha::Associated},
         grey},
        {"16-bit grey, unassociated",
         {.photometric = kGrey, .bitsPerSample = 16, .alpha = TiffAlpha::Unassociated},
         grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(decodePictureBytes(testpics::tiffFile(image, c.layout), kName).pixels(),
                    ElementsAreArray(c.expected));
    }
}

TEST(TiffDecoder, PaletteAndFewBitGrey)
{
    // Grey layouts take the red channel: 0, 0x55, 0xAA, 0xFF fit 2 and 4 bits exactly.
    const TestImage image = testpics::imageFromRgba8(
        4, 1, {{0, 0, 0, 255}, {0x55, 0x10, 0x20, 255}, {0xAA, 0x30, 0x40, 255}, {255, 255, 255, 255}});
    // With 2 bits the levels are 85 apart, so 0x55 and 0xAA are levels 1 and 2. With 4 bits they
    // are 17 apart, which makes them levels 5 and 10. Both depths therefore give the values back
    // without loss.
    const std::vector<TColor> greys = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    // One bit leaves only black and white: 0x55 falls to black and 0xAA rises to white.
    const std::vector<TColor> oneBit = {0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF};
    // The palette cases keep green and blue too: red 0x55, green 0x10, blue 0x20 reads as
    // 0x201055.
    const std::vector<TColor> colours = {0x000000, 0x201055, 0x4030AA, 0xFFFFFF};
    const TiffPhotometric kBlack = TiffPhotometric::MinIsBlack;
    const TiffPhotometric kWhiteZero = TiffPhotometric::MinIsWhite;
    const TiffPhotometric kPalette = TiffPhotometric::Palette;
    struct Case {
        const char* name;
        TiffLayout layout;
        const std::vector<TColor>& expected;
    };
    // Black-is-zero and white-is-zero files share their expected lists, so a decoder that forgot
    // to invert the latter would give the negative and fail. FillOrder 2 likewise has to give the
    // same pixels, though the bits within each byte are stored in reverse.
    const std::vector<Case> cases = {
        {"grey 1 bit", {.photometric = kBlack, .bitsPerSample = 1}, oneBit},
        {"grey 1 bit, FillOrder 2", {.photometric = kBlack, .bitsPerSample = 1, .lsbFirst = true}, oneBit},
        {"grey 1 bit, white is zero, CCITT G4",
         {.compression = TiffCompression::CcittFax4, .photometric = kWhiteZero, .bitsPerSample = 1},
         oneBit},
        {"grey 1 bit, CCITT G3",
         {.compression = TiffCompression::CcittFax3, .photometric = kWhiteZero, .bitsPerSample = 1},
         oneBit},
        {"grey 2 bits", {.photometric = kBlack, .bitsPerSample = 2}, greys},
        {"grey 4 bits, white is zero", {.photometric = kWhiteZero, .bitsPerSample = 4}, greys},
        {"grey 4 bits in tiles",
         {.photometric = kBlack, .bitsPerSample = 4, .tileWidth = 16, .tileHeight = 16},
         greys},
        {"grey 8 bits, white is zero", {.photometric = kWhiteZero}, greys},
        {"palette 1 bit (table of black and white)", {.photometric = kPalette, .bitsPerSample = 1}, oneBit},
        {"palette 2 bits", {.photometric = kPalette, .bitsPerSample = 2}, colours},
        {"palette 4 bits, LZW",
         {.compression = TiffCompression::Lzw, .photometric = kPalette, .bitsPerSample = 4},
         colours},
        {"palette 8 bits", {.photometric = kPalette}, colours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(decodePictureBytes(testpics::tiffFile(image, c.layout), kName).pixels(),
                    ElementsAreArray(c.expected));
    }
}

TEST(TiffDecoder, CmykIsConvertedAsLibtiffDoes)
{
    // The writer stores K = 255 - max and C = round((max - R) 255 / max);
    // libtiff gives R = (255 - K)(255 - C) div 255, so (200, 100, 50) comes back as (200, 99, 50).
    const TestImage image =
        testpics::imageFromRgba8(3, 1, {{255, 0, 0, 255}, {10, 20, 30, 255}, {200, 100, 50, 255}});
    for (const bool planar : {false, true}) {
        SCOPED_TRACE(planar ? "planes" : "one plane");
        const TiffLayout layout{.photometric = TiffPhotometric::Separated, .planar = planar};
        // Green of the last pixel shows the loss: max is 200, so K = 55 and M = round(100 x 255 /
        // 200) = 128, and back comes 200 x 127 div 255 = 99. The other channels survive: blue has
        // Y = 191, and 200 x 64 div 255 = 50. Both plane layouts must give this same result.
        EXPECT_THAT(decodePictureBytes(testpics::tiffFile(image, layout), kName).pixels(),
                    ElementsAreArray<TColor>({0x0000FF, 0x1E140A, 0x3263C8}));
    }
}

TEST(TiffDecoder, YCbCrDecodesCloseToItsColours)
{
    // Two flat blocks of 16 x 16, so neither subsampling nor JPEG mixes them where we look.
    TestImage image{32, 16, {}};
    // Pixels are appended row by row, four samples each, so the loop order must stay y, x, sample.
    // Multiplying by 257 spreads 8 bits over 16 exactly: 255 becomes 65535, and dividing by 257
    // gives the 8-bit value back.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            for (const int v : x < 16 ? std::array{30, 120, 220, 255} : std::array{200, 60, 10, 255})
                image.rgba.push_back(static_cast<std::uint16_t>(v * 257));
    const std::vector<LayoutCase> cases = {
        {"JPEG", {.compression = TiffCompression::Jpeg, .photometric = TiffPhotometric::YCbCr}},
        {"subsampled 2 x 2", {.photometric = TiffPhotometric::YCbCr}},
        {"not subsampled", {.photometric = TiffPhotometric::YCbCr, .ycbcrSubsampling = 1}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = decodePictureBytes(testpics::tiffFile(image, c.layout), kName);
        // Columns 4 and 27 in row 8 lie well away from the colour edge at column 16, where shared
        // chroma samples or JPEG ringing could blend the two blocks.
        for (const auto& [x, r, g, b] : {std::array{4, 30, 120, 220}, std::array{27, 200, 60, 10}}) {
            const TColor pixel = p.pixel(x, 8);
            // YCbCr conversion rounds in both directions and JPEG quantises besides, so an exact
            // match cannot be asked for. A margin of 3 still catches swapped channels or a wrong
            // matrix, as the channels of each colour differ by at least 50.
            EXPECT_NEAR(redOf(pixel), r, 3) << "x " << x;
            EXPECT_NEAR(greenOf(pixel), g, 3) << "x " << x;
            EXPECT_NEAR(blueOf(pixel), b, 3) << "x " << x;
        }
    }
}

TEST(TiffDecoder, OrientationTagIsNotApplied)
{
    const std::vector<LayoutCase> layouts = {
        {"uncompressed strips", {}},
        {"LZW strips", {.compression = TiffCompression::Lzw}},
        {"LZW tiles", {.compression = TiffCompression::Lzw, .tileWidth = 16, .tileHeight = 16}},
    };
    for (const LayoutCase& c : layouts) {
        // The tag defines the values 1 to 8, and 1 means upright. Applying 2 to 4 would mirror or
        // turn the pixels within 3 x 2, while 5 to 8 would also swap width and height. The size
        // and the pixel order together therefore catch each of them.
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation));
            TiffLayout layout = c.layout;
            layout.orientation = orientation;
            const Picture p = decodePictureBytes(testpics::tiffFile(kSixColours, layout), kName);
            ASSERT_EQ(p.width(), 3);
            ASSERT_EQ(p.height(), 2);
            EXPECT_THAT(p.pixels(), ElementsAreArray(kSixColoursDecoded));
        }
    }
}

// ---- Damaged files ------------------------------------------------------------

TEST(TiffDecoder, FileCutShortEndsAtTheFirstRowOfTheMissingStripOrTile)
{
    const TestImage image = testpics::noiseImage(7, 20, 3);
    // Uncompressed strips of 4 rows hold 4 x 7 x 3 = 84 bytes each; the pixels
    // come last, strip after strip.
    const Bytes strips = testpics::tiffFile(image, {.rowsPerStrip = 4});
    const Bytes lzw = testpics::tiffFile(image, {.compression = TiffCompression::Lzw, .rowsPerStrip = 4});
    // Here the last strip belongs to the last plane alone. Red and green are complete for rows 17
    // to 20, yet a row lacking one plane counts as missing.
    const Bytes planes = testpics::tiffFile(image, {.planar = true, .rowsPerStrip = 4});
    // 20 x 40 pixels need two tiles across and three down. The third row of tiles starts at row
    // 33, so losing a byte of the last tile names that row, even though the tile to its left is
    // whole.
    const Bytes tiles =
        testpics::tiffFile(testpics::noiseImage(20, 40, 3), {.tileWidth = 16, .tileHeight = 16});
    // Strips of 16 rows start at rows 1, 17 and 33, the last one holding only 8 rows.
    const Bytes jpeg = testpics::tiffFile(
        testpics::gradientImage(20, 40),
        {.compression = TiffCompression::Jpeg, .photometric = TiffPhotometric::YCbCr, .rowsPerStrip = 16});
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"last strip short of a byte", withoutLast(strips, 1), "the file ends at row 17 of 20"},
        {"fourth strip short of a byte", withoutLast(strips, 85), "the file ends at row 13 of 20"},
        {"no pixels at all", withoutLast(strips, 5 * 84), "the file ends at row 1 of 20"},
        {"LZW, last strip short", withoutLast(lzw, 1), "the file ends at row 17 of 20"},
        {"planes: the last plane's last strip short", withoutLast(planes, 1),
         "the file ends at row 17 of 20"},
        {"tiles: the last tile short", withoutLast(tiles, 1), "the file ends at row 33 of 40"},
        {"JPEG strips: the last strip short", withoutLast(jpeg, 1), "the file ends at row 33 of 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole message is compared, row number included, because the row is what this test is
        // about.
        EXPECT_EQ(errorOnEveryPath(c.file, kName),
                  std::string("Cannot read picture file test.tif: ") + c.message);
    }
}

TEST(TiffDecoder, DamagedFilesFailWithLibtiffsReason)
{
    const TestImage image = testpics::noiseImage(40, 30, 1);
    // Bytes of a middle strip overwritten.
    const auto damaged = [&](TiffCompression compression, TiffPhotometric photometric) {
        Bytes file = testpics::tiffFile(
            image, {.compression = compression, .photometric = photometric, .rowsPerStrip = 8});
        // The 40 bytes are overwritten in place, so the file keeps its length and its offsets. The
        // error must then come from the codec and not from the check for a file that ends too
        // early.
        std::fill(file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2),
                  file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2 + 40), 0xFF);
        return file;
    };
    const Bytes plain = testpics::tiffFile(image);
    Bytes directoryPastTheEnd = plain;
    // Bytes 4 to 7 hold the offset of the first directory, low byte first. Setting byte 5 turns 8
    // into 0xF008 = 61448, far beyond a file with 40 x 30 x 3 = 3600 bytes of pixels.
    directoryPastTheEnd[5] = 0xF0;
    struct Case {
        const char* name;
        Bytes file;
        const char* reason;
    };
    // Tag 258 is the bits per sample and 259 the compression. The 3-bit case starts from a grey
    // file because withTag writes a single value, which fits one sample per pixel. The empty
    // directory is a complete 14-byte file: the 8-byte header, an entry count of 0 and a
    // next-directory offset of 0.
    const std::vector<Case> cases = {
        {"LZW codes out of the table", damaged(TiffCompression::Lzw, TiffPhotometric::Rgb),
         "code not yet in table"},
        {"Deflate data damaged", damaged(TiffCompression::Deflate, TiffPhotometric::Rgb),
         "ZIPDecode: Decoding error"},
        // libjpeg only warns and fills with grey: still an error.
        {"JPEG data damaged", damaged(TiffCompression::Jpeg, TiffPhotometric::YCbCr),
         "JPEGLib: Corrupt JPEG data"},
        {"3-bit samples",
         withTag(testpics::tiffFile(image, {.photometric = TiffPhotometric::MinIsBlack, .bitsPerSample = 4}),
                 258, 3),
         "Sorry, can not handle images with 3-bit samples"},
        {"directory past the end", directoryPastTheEnd, "TIFF directory"},
        {"no compression scheme of that number", withTag(plain, 259, 12345), "12345"},
        // libtiff says it failed to allocate 0 elements: no shortage of memory.
        {"an empty first directory",
         {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "the first directory has no entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = errorOnEveryPath(c.file, kName);
        EXPECT_THAT(error, StartsWith("Cannot read picture file test.tif: "));
        // Only a part of the reason is asked for, so the words libtiff or libjpeg put around it
        // may differ. The prefix with the file name is the decoder's own and must match exactly.
        EXPECT_THAT(error, HasSubstr(c.reason));
    }
}

TEST(TiffDecoder, SizeLimitRefusesBeforeAllocating)
{
    const Bytes file = testpics::tiffFile(testpics::noiseImage(4, 4, 1));
    // Tags 256 and 257 are width and height. The file now claims 10,000,000,000 pixels, beyond 512
    // MiB even at one byte each, while its data are still those of 4 x 4. Getting the limit
    // message instead of one about missing data shows that the size is judged first.
    const Bytes huge = withTag(withTag(file, 256, 100000), 257, 100000);
    const MemorySource source(huge);
    // The exception has to come from opening the picture: no row is asked for here.
    EXPECT_THAT([&] { (void)openPictureDecoder(source, "huge.tif"); },
                ::testing::ThrowsMessage<EDecodeError>(::testing::StrEq(
                    "Cannot read picture file huge.tif: Picture too large: 100000 x 100000 pixels exceed the "
                    "decoding limit of 512 MiB")));
}

TEST(TiffDecoder, LibtiffPrintsNothing)
{
    const TestImage image = testpics::noiseImage(40, 30, 1);
    Bytes damaged = testpics::tiffFile(image, {.compression = TiffCompression::Lzw});
    // The overwritten stretch ends 100 bytes before the end of the file, so the damage lies inside
    // the LZW data and the file is not short.
    std::fill(damaged.end() - 200, damaged.end() - 100, 0xFF);
    // An unknown tag out of order gives warnings, a colormap whose entries all
    // stay below 256 (all black) another.
    const Bytes unknownTag = renamedTag(testpics::tiffFile(image), 274, 65000);
    const Bytes oldPalette =
        testpics::tiffFile(testpics::imageFromRgba8(2, 1, {{0, 0, 0, 255}, {0, 0, 0, 255}}),
                           {.photometric = TiffPhotometric::Palette});
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The files are built before the capture starts, so only decoding can add to the captured
    // text. An expectation that fails in this stretch prints to the captured stdout as well, and
    // then the check for empty output fails along with it: look at the earlier failure first.
    EXPECT_NE(fullPath(damaged, kName).error, "");
    EXPECT_EQ(fullPath(unknownTag, kName).error, "");
    EXPECT_EQ(fullPath(oldPalette, kName).error, "");
    // Twenty bytes hold the header, the entry count and 10 of the 12 bytes of the first entry, so
    // reading stops inside the directory.
    EXPECT_NE(fullPath(testpics::firstBytes(damaged, 20), kName).error, "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// ---- The fitted path against every row -------------------------------------------

struct FittedCase {
    // Unlike the names in LayoutCase, this one goes through caseName into the name of a gtest
    // test, so it must be unique and made of letters, digits and underscores.
    const char* name;
    TiffLayout layout;
    // Asks noiseImage for varying alpha. It goes together with layout.alpha, which says how alpha
    // is stored; the two cases that set one set the other.
    bool alpha = false;
};

PRINT_CASE_BY_NAME(FittedCase);

class TiffFitted : public ::testing::TestWithParam<FittedCase> {};

// Sizes above the frame in both directions, odd, so the draw skips rows
// unevenly; the same file cut short fails alike on both paths.
TEST_P(TiffFitted, MatchesEveryRowAndFailsAlike)
{
    // One picture is taller than wide, the other wider than tall. No side is a multiple of 16, so
    // the tiled layouts end in partly filled tiles at the right and at the bottom.
    for (const auto& [width, height] : {std::array{301, 403}, std::array{517, 171}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const TestImage image = testpics::noiseImage(width, height, 11, GetParam().alpha);
        const Bytes file = testpics::tiffFile(image, GetParam().layout);
        // The reference is the full decode of the same file, not the noise image. JPEG, one-bit
        // and CMYK layouts change the colours, but both paths must change them in the same way.
        expectFittedPathAgrees(file, decodePictureBytes(file, kName));

        // One byte less harms only the end of the data, a third less takes many strips or tiles.
        // The row number depends on the layout, so it is left open: with a single strip, for
        // instance, both cuts lose the strip that starts at row 1. errorOnEveryPath still requires
        // the paths to name the same row.
        for (const std::size_t bytesOff : {std::size_t{1}, file.size() / 3}) {
            SCOPED_TRACE(std::to_string(bytesOff) + " bytes off");
            EXPECT_THAT(errorOnEveryPath(withoutLast(file, bytesOff), kName),
                        HasSubstr("the file ends at row "));
        }
    }
}

const TiffPhotometric kGrey = TiffPhotometric::MinIsBlack;

// Strip heights such as 7 do not divide the picture (403 = 57 x 7 + 4), so the last strip is
// short. A height of 100000 exceeds both pictures and gives one strip. JPEG and subsampled YCbCr
// strips must hold whole blocks of chroma rows, so keep their heights at multiples of 16 and of 2
// when changing them. Orientation 6 would swap the sides if it were applied.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffFitted,
    ::testing::Values(
        FittedCase{"StripsOfDefaultSize", {}}, FittedCase{"OneRowAStrip", {.rowsPerStrip = 1}},
        FittedCase{"StripsOfSevenRows", {.rowsPerStrip = 7}},
        FittedCase{"OneStrip", {.rowsPerStrip = 100000}},
        FittedCase{"Tiles", {.tileWidth = 32, .tileHeight = 48}},
        FittedCase{"PlanesInStrips", {.planar = true, .rowsPerStrip = 5}},
        FittedCase{"PlanesInTiles", {.planar = true, .tileWidth = 16, .tileHeight = 32}},
        FittedCase{"Lzw", {.compression = TiffCompression::Lzw, .rowsPerStrip = 9}},
        FittedCase{"LzwTiles", {.compression = TiffCompression::Lzw, .tileWidth = 48, .tileHeight = 16}},
        FittedCase{"Deflate16BitPredictor",
                   {.compression = TiffCompression::Deflate, .bitsPerSample = 16, .predictor = true}},
        FittedCase{"PackBits", {.compression = TiffCompression::PackBits}},
        FittedCase{"JpegYCbCr",
                   {.compression = TiffCompression::Jpeg,
                    .photometric = TiffPhotometric::YCbCr,
                    .rowsPerStrip = 16}},
        FittedCase{
            "JpegGreyTiles",
            {.compression = TiffCompression::Jpeg, .photometric = kGrey, .tileWidth = 64, .tileHeight = 32}},
        FittedCase{"YCbCrSubsampled", {.photometric = TiffPhotometric::YCbCr, .rowsPerStrip = 4}},
        FittedCase{"Palette8Bit", {.photometric = TiffPhotometric::Palette}},
        FittedCase{"Palette4BitLzw",
                   {.compression = TiffCompression::Lzw,
                    .photometric = TiffPhotometric::Palette,
                    .bitsPerSample = 4}},
        FittedCase{"Grey1Bit", {.photometric = kGrey, .bitsPerSample = 1, .rowsPerStrip = 3}},
        FittedCase{"Grey1BitFax4",
                   {.compression = TiffCompression::CcittFax4,
                    .photometric = TiffPhotometric::MinIsWhite,
                    .bitsPerSample = 1}},
        FittedCase{"WhiteIsZero4Bit", {.photometric = TiffPhotometric::MinIsWhite, .bitsPerSample = 4}},
        FittedCase{"Grey16BitBigEndian", {.photometric = kGrey, .bitsPerSample = 16, .bigEndian = true}},
        FittedCase{"CmykPlanes", {.photometric = TiffPhotometric::Separated, .planar = true}},
        FittedCase{"Rgba16BitUnassociated", {.bitsPerSample = 16, .alpha = TiffAlpha::Unassociated}, true},
        FittedCase{
            "GreyAlphaAssociatedLzw",
            {.compression = TiffCompression::Lzw, .photometric = kGrey, .alpha = TiffAlpha::Associated},
            true},
        FittedCase{"OrientationSixLzw", {.compression = TiffCompression::Lzw, .orientation = 6}}),
    caseName);

}  // namespace
