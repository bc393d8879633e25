// Two and sixteen levels: the quantiser and each kind of dithering on small
// rows worked by hand, the thresholds chosen from a picture, one bit a pixel
// in every scan and order, the ssd1306 preset's whole buffer, the layout line
// and the include file that hold such pictures, and the options that ask for them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/auto_thresholds.h"
#include "convert/dither.h"
#include "convert/pipeline.h"
#include "job/command_line.h"
#include "output/include_reader.h"
#include "output/include_writer.h"
#include "output/micropython_writer.h"
#include "output/pixel_layout.h"
#include "output/png_writer.h"
#include "output/xbm_writer.h"
#include "support/case_names.h"
#include "support/png_file.h"

namespace {

// A picture of one row of the given brightnesses.
Picture brightnessRow(const std::vector<int>& values)
{
    // One row high and as wide as the list is long; an empty list gives a picture of width 0.
    Picture picture(static_cast<int>(values.size()), 1);
    // The cast keeps only the low 8 bits, so values have to lie in 0..255: 256 would silently
    // become black.
    for (std::size_t x = 0; x < values.size(); ++x)
        picture.setPixel(static_cast<int>(x), 0, greyColor(static_cast<std::uint8_t>(values[x])));
    return picture;
}

// Flattens row by row, left to right, so that a whole picture compares with one list and a failure
// prints the levels.
std::vector<int> levelsOf(const GreyPicture& grey)
{
    std::vector<int> out;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) out.push_back(grey.level(x, y));
    return out;
}

// Reads through unsigned char because plain char may be signed: 0x80 has to come out as 128, not
// -128, to match the expected lists.
std::vector<int> bytesOf(const std::string& s)
{
    return std::vector<int>(reinterpret_cast<const unsigned char*>(s.data()),
                            reinterpret_cast<const unsigned char*>(s.data()) + s.size());
}

// Level 0 is the brightest, so thresholds and greys both fall as the index rises. A brightness
// above thresholds[k] and not above the one before it gets level k; one above no threshold gets
// the last level.
TEST(Levels, EvenThresholdsAndGreys)
{
    EXPECT_EQ(evenLevels(4), fourLevels(Thresholds{}));
    const Levels two = evenLevels(2);
    EXPECT_EQ(two.thresholds[0], 127);
    EXPECT_EQ(two.greys[0], 255);
    EXPECT_EQ(two.greys[1], 0);
    // Thresholds and greys step differently here. The 15 thresholds fall by 16, from 239 to 239 -
    // 14 x 16 = 15, while the 16 greys fall by 17, from 255 to 255 - 15 x 17 = 0.
    const Levels sixteen = evenLevels(16);
    EXPECT_EQ(sixteen.thresholds[0], 239);
    EXPECT_EQ(sixteen.thresholds[14], 15);
    EXPECT_EQ(sixteen.greys[1], 238);
    EXPECT_EQ(sixteen.greys[15], 0);
}

// One row of input and the levels expected from it. Both lists need the same length, as a level
// comes out for each pixel; count picks the even thresholds and greys that the worked errors rest
// on.
struct DitherCase {
    const char* name;
    int count;
    Dither method;
    std::vector<int> brightness;
    std::vector<int> levels;
};
PRINT_CASE_BY_NAME(DitherCase);

// Worked by hand; see each row's comment.
const DitherCase kDitherCases[] = {
    // Brighter than 127 is white (0).
    {"two quantised", 2, Dither::None, {0, 127, 128, 255}, {1, 1, 0, 0}},
    // 255 > 239 and 240 > 239 are level 0, 239 and 224 level 1, 223 level 2; 16 > 15 is 14, 15 and 0 are 15.
    {"sixteen quantised",
     16,
     Dither::None,
     {255, 240, 239, 224, 223, 16, 15, 0},
     {0, 0, 1, 1, 2, 14, 15, 15}},
    // 128 white, error -127: 128 - 56 = 72 black, error 72: 128 + 32 = 160 white,
    // error -95: 128 - 42 = 86 black (7/16 right, rounded half up).
    {"two by Floyd-Steinberg", 2, Dither::FloydSteinberg, {128, 128, 128, 128}, {0, 1, 0, 1}},
    // 1/8 right and two right: 128 white (-127), 128 - 16 = 112 black, 128 - 2 = 126 black, 128 + 30 = 158
    // white.
    {"two by Atkinson", 2, Dither::Atkinson, {128, 128, 128, 128}, {0, 1, 1, 0}},
    // 12 black (error 12), 12 + 5 = 17 is grey 17's level 14 (error 0), and again.
    {"sixteen by Floyd-Steinberg", 16, Dither::FloydSteinberg, {12, 12, 12, 12}, {15, 14, 15, 14}},
    // Bayer 8 row 0 (0, 32, 8, 40) over 255: -125, 1, -93, 33 on 128.
    {"two by bayer8", 2, Dither::Bayer8, {128, 128, 128, 128}, {1, 0, 1, 0}},
    // Bayer 4 offsets over one step of 255 in row 0: -119, 7, -87, 39 on 128.
    {"two by bayer4", 2, Dither::Bayer4, {128, 128, 128, 128}, {1, 0, 1, 0}},
    // Over a step of 17: -7, 0, -5, 2 on 128 give 121, 128, 123, 130; above 127 is level 7, else 8.
    {"sixteen by bayer4", 16, Dither::Bayer4, {128, 128, 128, 128}, {8, 7, 8, 7}},
};

class LevelsDither : public ::testing::TestWithParam<DitherCase> {};

// The output picture starts empty and takes its size from the input, so a wrong size shows up as a
// list of another length.
TEST_P(LevelsDither, GivesTheWorkedLevels)
{
    const DitherCase& c = GetParam();
    GreyPicture grey;
    ditherToLevels(brightnessRow(c.brightness), grey, evenLevels(c.count), c.method);
    EXPECT_EQ(levelsOf(grey), c.levels);
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, and no name twice.
// The spaces in the case names therefore have to go in caseName, and a new case needs a name that
// stays distinct without them.
INSTANTIATE_TEST_SUITE_P(Cases, LevelsDither, ::testing::ValuesIn(kDitherCases), caseName);

TEST(LevelsAuto, OtsuAndItsManyLevelForm)
{
    // Two classes: any split from 10 to 199 is as good; the first is taken.
    EXPECT_EQ(autoLevelThresholds(brightnessRow({10, 10, 10, 200}), 2)[0], 10);
    // Sixteen brightnesses 0, 17, ..., 255, a class each, every class ending at its value.
    std::vector<int> ramp;
    // Runs from dark to bright, against the order of the thresholds, which start at the bright
    // end.
    for (int k = 0; k < 16; ++k) ramp.push_back(17 * k);
    const std::array<int, kMaxLevels - 1> t = autoLevelThresholds(brightnessRow(ramp), 16);
    // Each threshold is the upper end of the class below it: t[0] = 238 leaves only 255 at level
    // 0, and t[14] = 0 leaves only 0 at level 15.
    for (int k = 0; k < 15; ++k) EXPECT_EQ(t[static_cast<std::size_t>(k)], 238 - 17 * k) << k;
    // No pixels: the even thresholds.
    EXPECT_EQ(autoLevelThresholds(Picture(0, 0), 16), evenLevels(16).thresholds);
}

// 10 x 2, 1 for black: row 0 black at 0, 8, 9; row 1 at 1 and 8.
GreyPicture tenByTwo()
{
    // Only the black pixels are set; the others rely on a new GreyPicture being level 0
    // throughout. The width of 10 is no multiple of 8, so a byte-aligned row has six padding bits
    // to check, and column 8 is black in both rows.
    GreyPicture grey(10, 2);
    for (const auto& [x, y] : {std::pair{0, 0}, {8, 0}, {9, 0}, {1, 1}, {8, 1}}) grey.setLevel(x, y, 1);
    return grey;
}

struct OneBitCase {
    const char* name;
    PixelLayout layout;
    std::vector<int> bytes;
};
PRINT_CASE_BY_NAME(OneBitCase);

// codes[level] is the value stored for a level, so the default {0, 1} stores black as 1 and {1, 0}
// stores white as 1; the entries beyond the first two stay 0. An align of 8 starts each row on a
// new byte, 1 lets rows follow one another bit by bit.
constexpr PixelLayout oneBit(Scan scan, BitOrder order, int align,
                             std::array<std::uint8_t, kMaxLevels> codes = {0, 1})
{
    return PixelLayout{
        .codes = codes, .bpp = 1, .bitOrder = order, .rowAlign = align, .scan = scan, .levels = 2};
}

// Row 0 lsb first, black at 0, 8 and 9: bit 0 of the first byte gives 0x01, bits 0 and 1 of the
// second give 0x03. Msb first the same pixels are 0x80 and 0xC0. Columns and pages give equal
// bytes here because two rows fit into one vertical byte; a picture taller than 8 rows would tell
// them apart. Column 8, black in both rows, is 1 + 2 = 3.
const OneBitCase kOneBitCases[] = {
    {"rows lsb byte-aligned", oneBit(Scan::Rows, BitOrder::Lsb, 8), {0x01, 0x03, 0x02, 0x01}},
    {"rows msb byte-aligned", oneBit(Scan::Rows, BitOrder::Msb, 8), {0x80, 0xC0, 0x40, 0x80}},
    // Pixels 0, 8, 9, 11, 18 of the run-on rows.
    {"rows lsb run on", oneBit(Scan::Rows, BitOrder::Lsb, 1), {0x01, 0x0B, 0x04}},
    {"columns lsb", oneBit(Scan::Columns, BitOrder::Lsb, 8), {1, 2, 0, 0, 0, 0, 0, 0, 3, 1}},
    {"pages lsb", oneBit(Scan::Pages, BitOrder::Lsb, 8), {1, 2, 0, 0, 0, 0, 0, 0, 3, 1}},
    {"pages msb", oneBit(Scan::Pages, BitOrder::Msb, 8), {0x80, 0x40, 0, 0, 0, 0, 0, 0, 0xC0, 0x80}},
    // White's code 1 fills the padding too.
    {"white 1, rows lsb", oneBit(Scan::Rows, BitOrder::Lsb, 8, {1, 0}), {0xFE, 0xFC, 0xFD, 0xFE}},
};

class OneBitPixels : public ::testing::TestWithParam<OneBitCase> {};

// Checks the bytes first, against the hand-worked list, as a round trip alone would also pass if
// writer and reader shared the same mistake.
TEST_P(OneBitPixels, PackAsWorkedAndReadBack)
{
    const OneBitCase& c = GetParam();
    EXPECT_EQ(bytesOf(packedBytes(tenByTwo(), c.layout)), c.bytes);
    const std::string text = includeText(tenByTwo(), "t.png", "t", IncludeLayout(c.layout));
    // Nothing but the text is handed over, so the layout compared below has to be recovered from
    // what the writer put there.
    const IncludeFile file = readIncludeText(text, std::nullopt);
    EXPECT_EQ(file.layout, c.layout);
    EXPECT_TRUE(file.grey == tenByTwo());
}

INSTANTIATE_TEST_SUITE_P(Cases, OneBitPixels, ::testing::ValuesIn(kOneBitCases), caseName);

TEST(LevelsInclude, DrawingSizesAndLayoutLine)
{
    const std::string two =
        includeText(tenByTwo(), "t.png", "t", IncludeLayout(oneBit(Scan::Pages, BitOrder::Lsb, 8, {1, 0})));
    EXPECT_THAT(two,
                ::testing::HasSubstr("/* 1 bpp, lsb first, pages of vertical bytes, codes W1 B0 */\r\n"));
    // The drawing shows levels, not codes: black is M although this layout stores it as 0.
    EXPECT_THAT(two, ::testing::HasSubstr("M.......MM\r\n.M......M.\r\n"));

    // Holds each of the sixteen levels once, in order, so a single row shows all codes and all
    // drawing characters.
    GreyPicture ramp(16, 1);
    for (int x = 0; x < 16; ++x) ramp.setLevel(x, 0, static_cast<std::uint8_t>(x));
    // White has the highest code, 15. With sizeBytes at 0 the data holds no width or height, so
    // the text has to carry them elsewhere for the picture to read back.
    const PixelLayout sixteen{.codes = greyValueCodes(4, 16),
                              .bpp = 4,
                              .bitOrder = BitOrder::Msb,
                              .rowAlign = 8,
                              .sizeBytes = 0,
                              .levels = 16};
    const std::string text = includeText(ramp, "t.png", "t", IncludeLayout(sixteen));
    EXPECT_THAT(text,
                ::testing::HasSubstr(
                    "/* 4 bpp, msb first, rows byte-aligned, codes 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0, "
                    "no sizes */\r\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("/* dx, dy: 16, 1, not in the data */\r\n"));
    // Two pixels a byte, the first in the high nibble: codes 15 and 14 give 15 x 16 + 14 = 254,
    // codes 13 and 12 give 220, and so on down by 34 to 1 x 16 + 0 = 16.
    EXPECT_THAT(text, ::testing::HasSubstr("254, 220, 186, 152, 118,  84,  50,  16"));
    EXPECT_THAT(text, ::testing::HasSubstr(".,:;~-=+*xoOX#%M\r\n"));
    const IncludeFile file = readIncludeText(text, std::nullopt);
    EXPECT_EQ(file.layout, sixteen);
    EXPECT_TRUE(file.grey == ramp);
}

TEST(LevelsLibraryFiles, XbmAndMicropythonReadBack)
{
    // X11's order: first pixel in the lowest bit, 1 for black, each row on a new byte.
    const std::string xbm = xbmText(tenByTwo(), "t", kXbmLayout);
    EXPECT_EQ(xbm,
              "#define t_width 10\n#define t_height 2\nstatic unsigned char t_bits[] = {\n"
              "   0x01, 0x03, 0x02, 0x01 };\n");
    EXPECT_TRUE(readXbmText(xbm) == tenByTwo());
    // Ten pixels take two bytes a row, so two rows need 4, and the array holds 3. The size is
    // checked against the data rather than the missing byte being filled in.
    EXPECT_THAT(
        [&] { readXbmText("#define t_width 10\n#define t_height 2\nstatic char t_bits[] = { 1, 2, 3 };"); },
        ::testing::ThrowsMessage<Error>(::testing::HasSubstr("holds 3 bytes; 10x2 takes 4")));

    // MONO_HLSB has the leftmost pixel in bit 7, hence Msb here in spite of its name. With white
    // as 1, row 0 is the inverse of 0x80 and 0xC0, that is 0x7F and 0x3F, padding included. The 16
    // in the constructor call is the stride in pixels, the width of 10 rounded up to whole bytes.
    const PixelLayout hlsb = oneBit(Scan::Rows, BitOrder::Msb, 8, {1, 0});
    const std::string py = micropythonText(tenByTwo(), "t.png", "t", hlsb);
    EXPECT_THAT(py, ::testing::HasSubstr("t_data = bytearray(\n    b'\\x7f\\x3f\\xbf\\x7f'\n)\n"));
    EXPECT_THAT(py, ::testing::EndsWith(
                        "t_fb = framebuf.FrameBuffer(t_data, t_width, t_height, framebuf.MONO_HLSB, 16)\n"));
    const IncludeFile file = readMicropythonText(py);
    EXPECT_EQ(file.layout, hlsb);
    EXPECT_TRUE(file.grey == tenByTwo());
    std::string cut = py;
    // One byte is four characters in the Python source, so this removes exactly one of the four
    // bytes. If the writer stopped escaping it this way, find would give npos and replace would
    // throw std::out_of_range.
    cut.replace(cut.find("\\x3f"), 4, "");
    EXPECT_THAT(
        [&] { readMicropythonText(cut); },
        ::testing::ThrowsMessage<Error>(::testing::HasSubstr("holds 3 bytes; 10x2 in its layout takes 4")));
}

TEST(LevelsPng, ABitAPixelAsLibpngReadsIt)
{
    // White brightest: 1 for white, 0 for black, at bit depth 1.
    const PixelLayout two{
        .codes = greyValueCodes(1, 2), .bpp = 1, .bitOrder = BitOrder::Msb, .rowAlign = 8, .levels = 2};
    const std::string png = pngBytes(tenByTwo(), two);
    // The length goes along because PNG data contains zero bytes, and a C string would end at the
    // first.
    const testpics::PngSamples samples =
        testpics::readPngSamples(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    EXPECT_EQ(samples.bitDepth, 1);
    EXPECT_EQ(samples.rows[0], (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(samples.rows[1], (std::vector<std::uint8_t>{1, 0, 1, 1, 1, 1, 1, 1, 0, 1}));
}

// The panel is 128 x 64, one bit a pixel in pages of 8 rows: 128 x 64 / 8 = 1024 bytes, at index
// page x 128 + column. Centring rounds down: (128 - 13) / 2 = 57 and (64 - 7) / 2 = 28. The white
// around the picture is 1, hence the fill of 0xFF.
TEST(LevelsPreset, Ssd1306HoldsTheWholePanel)
{
    const Options o = parseOptions({"--preset", "ssd1306", "a.png"});
    const GreyResult r = convertFitted(Picture(13, 7, 0x00000000u), o.settings);
    // Centred at 57, 28: rows 28..31 are bits 4..7 of page 3, rows 32..34 bits 0..2 of page 4, black 0.
    std::vector<int> expected(1024, 0xFF);
    for (int x = 57; x < 70; ++x) {
        // The picture's 7 rows straddle two pages: four rows clear the high bits of page 3,
        // leaving 0x0F, and three clear the low bits of page 4, leaving 0xF8.
        expected[static_cast<std::size_t>(3 * 128 + x)] = 0x0F;
        expected[static_cast<std::size_t>(4 * 128 + x)] = 0xF8;
    }
    EXPECT_EQ(bytesOf(packedBytes(r.grey, o.settings.layout.pixels)), expected);
}

TEST(LevelsOptions, DefaultsFollowTheLevels)
{
    const PixelLayout two = parseOptions({"--levels", "2", "a.png"}).settings.layout.pixels;
    EXPECT_EQ(two.bpp, 1);
    EXPECT_EQ(two.codes[0], 0);
    EXPECT_EQ(two.codes[1], 1);
    // Sixteen levels take fifteen thresholds, brightest first. The last one, at index 14, shows
    // that the whole list is kept.
    const Options sixteen = parseOptions(
        {"--levels", "16", "-t", "240,224,208,192,176,160,144,128,112,96,80,64,48,32,16", "a.png"});
    EXPECT_EQ(sixteen.settings.layout.pixels.bpp, 4);
    EXPECT_EQ((*sixteen.settings.levelThresholds)[14], 16);
    // A preset of four levels keeps its panel's order: the SSD1322's 15 is the brightest.
    const PixelLayout panel =
        parseOptions({"--preset", "ssd1322", "--levels", "16", "a.png"}).settings.layout.pixels;
    EXPECT_EQ(panel.codes, greyValueCodes(4, 16));
}

TEST(LevelsOptions, ACanvasTakesTheNearestLevel)
{
    // A 1 x 1 picture on a 2 x 1 canvas: the background is the second pixel.
    const auto background = [](const char* count, const char* name) {
        // Placed left, the picture covers only x = 0, so the level at (1, 0) read below comes from
        // the background name alone.
        const Options o = parseOptions(
            {"--levels", count, "--canvas", "2x1", "--place", "left", "--background", name, "a.png"});
        return convertFitted(Picture(1, 1), o.settings).grey.level(1, 0);
    };
    EXPECT_EQ(background("2", "light"), 0);
    EXPECT_EQ(background("2", "dark"), 1);
    // In even steps of 17, level 5 is grey 255 - 85 = 170 and level 10 is 85. On two levels 170
    // lies nearer to 255 and 85 nearer to 0, which agrees with the 0 and 1 above.
    EXPECT_EQ(background("16", "light"), 5);
    EXPECT_EQ(background("16", "dark"), 10);
    EXPECT_EQ(background("16", "black"), 15);
}

TEST(LevelsOptions, PanelGreysOfTwoLevels)
{
    // The midpoint of 200 and 50 is 125: 126 is white, 125 black; the BMP shows 200 and 50.
    const Options o = parseOptions({"--levels", "2", "--greys", "200,50", "a.png"});
    // The two inputs sit on either side of the midpoint. The even threshold of 127 would make both
    // black, so this fails if --greys changes the greys shown but not the quantising.
    EXPECT_EQ(levelsOf(convertFitted(brightnessRow({126, 125}), o.settings).grey), (std::vector<int>{0, 1}));
    EXPECT_EQ(o.settings.levelGreys()[0], 200);
    EXPECT_EQ(o.settings.levelGreys()[1], 50);
    // The greys are held in the output layout as well as in the settings, and both have to follow
    // --greys.
    EXPECT_EQ(o.settings.layout.greys[1], 50);
}

// message is only a part of the expected text, so a case can leave out wording that it does not
// test.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};
PRINT_CASE_BY_NAME(UsageCase);

// Cases without --levels run with the default of four levels, which is why --bpp 1 and xbm are
// refused on their own. Where options clash in more than one way, the case also fixes which
// complaint comes first; give a new case a single clash unless that order is the point.
const UsageCase kUsageCases[] = {
    {"levels three", {"--levels", "3", "a.png"}, "--levels: \"3\" is none of 2, 4 or 16"},
    {"three greys of two levels",
     {"--levels", "2", "--greys", "230,30,10", "a.png"},
     "--greys: \"230,30,10\" is no list of 2 greys 0..255 for --levels 2, white first, each darker"},
    {"one bit of four levels",
     {"--bpp", "1", "a.png"},
     "--bpp 1 holds two levels, and there are 4; add --levels 2"},
    {"sixteen in two bits", {"--levels", "16", "--bpp", "2", "a.png"}, "--levels 16 needs --bpp 4 or 8"},
    {"three thresholds of two levels",
     {"--levels", "2", "-t", "1,2,3", "a.png"},
     "-t: \"1,2,3\" is no list of 1 threshold 0..255 for --levels 2"},
    {"four codes of two levels",
     {"--levels", "2", "--codes", "0,1,2,3", "a.png"},
     "--codes 0,1,2,3: 2 levels need 2 codes, white first"},
    {"xbm of four levels", {"--format", "xbm", "a.png"}, "--format xbm holds two levels; add --levels 2"},
    {"xbm with a layout",
     {"--format", "xbm", "--levels", "2", "--bit-order", "msb", "a.png"},
     "the layout options do not apply"},
    {"framebuf of columns",
     {"--format", "micropython", "--scan", "columns", "a.png"},
     "--format micropython: framebuf has no format of columns; give --scan rows or pages"},
    {"framebuf of rows that run on",
     {"--format", "micropython", "--row-align", "1", "a.png"},
     "--format micropython: framebuf starts each row on a new byte; add --row-align 8"},
    {"framebuf nibbles lsb first",
     {"--format", "micropython", "--levels", "16", "--bit-order", "lsb", "a.png"},
     "GS4_HMSB has the first pixel in the high nibble; give --bit-order msb"},
};

class LevelsUsage : public ::testing::TestWithParam<UsageCase> {};

// Both the type and the text count: another exception type fails the case even with the right
// message, and so does parsing without an exception.
TEST_P(LevelsUsage, IsRefusedWithItsRemedy)
{
    const UsageCase& c = GetParam();
    EXPECT_THAT([&] { parseOptions(c.args); },
                ::testing::ThrowsMessage<UsageError>(::testing::HasSubstr(c.message)));
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelsUsage, ::testing::ValuesIn(kUsageCases), caseName);

}  // namespace
