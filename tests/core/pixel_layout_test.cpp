// The pixel layouts of dorvi-convert in the core: the comment line that names
// a layout, the include file of a layout worked by hand, what the reader
// refuses in a layout, the size bytes, and the 2-bit PNG as libpng reads it.
// The bytes of every layout on the worked picture are held by the command
// line's table (tests/cli/cli_options_test.cpp).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "output/binary_writer.h"
#include "output/include_reader.h"
#include "output/include_writer.h"
#include "output/pixel_layout.h"
#include "output/png_writer.h"
#include "support/case_names.h"
#include "support/png_file.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// These four stand in the order of PixelLayout's codes array: codes {3, 2, 1, 0} means white 3,
// light grey 2, dark grey 1, black 0, and the layout line prints it as "W3 L2 D1 B0". The bytes
// worked out by hand below depend on that order.
constexpr std::uint8_t W = kWhiteLevel;
constexpr std::uint8_t L = kLightGreyLevel;
constexpr std::uint8_t D = kDarkGreyLevel;
constexpr std::uint8_t B = kBlackLevel;

// 5 x 3, every level in every row and column: ".+oM." "+oM.+" "oM.+o".
GreyPicture workedPicture()
{
    // The run of four levels repeats over rows of five pixels, so each row starts one level later
    // than the row above: W, then L, then D. A mix-up of rows and columns, or a row shifted by a
    // pixel, therefore changes the packed bytes.
    const std::uint8_t levels[] = {W, L, D, B, W, L, D, B, W, L, D, B, W, L, D};
    GreyPicture p(5, 3);
    // i % 5 is the column and i / 5 the row: i = 7 sets column 2 of row 1 to levels[7], black, the
    // M in "+oM.+".
    for (int i = 0; i < 15; ++i) p.setLevel(i % 5, i / 5, levels[i]);
    return p;
}

// One layout with its comment line. The line serves in both directions, as the text the writer
// must give and as the input the parser must turn back into the same layout.
struct HeaderCase {
    const char* name;
    PixelLayout layout;
    const char* line;
};

PRINT_CASE_BY_NAME(HeaderCase);

class LayoutHeaderLine : public testing::TestWithParam<HeaderCase> {};

TEST_P(LayoutHeaderLine, NamesTheLayoutAndReadsBack)
{
    const HeaderCase& c = GetParam();
    EXPECT_EQ(layoutHeaderLine(c.layout), c.line);
    const std::optional<PixelLayout> parsed = parseLayoutHeaderLine(c.line);
    // An assertion that ends the case here, because the next line dereferences the optional, which
    // is undefined when it is empty.
    ASSERT_TRUE(parsed.has_value());
    // Compares whole layouts, so a field the line leaves unsaid must come back with the case's
    // value too. The pages line names no alignment, yet the parser has to return rowAlign 8.
    EXPECT_EQ(*parsed, c.layout);
}

// Between them the cases take 2, 4 and 8 bits a pixel, both bit orders, one and two planes, and
// all three scans. The wording shifts with the fields: two planes of a 2-bit code read "2 planes
// of 1 bpp", an alignment of 8 reads "byte-aligned" but 16 reads "16-bit-aligned", and the size
// words appear only for the layout with two size bytes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutHeaderLine,
    testing::Values(HeaderCase{"window", kWindowLayout,
                               "/* 2 bpp, lsb first, rows run on, codes W0 L1 D2 B3 */"},
                    HeaderCase{"epd_2bit",
                               PixelLayout{.codes = {3, 2, 1, 0},
                                           .bpp = 2,
                                           .bitOrder = BitOrder::Msb,
                                           .rowAlign = 8,
                                           .planes = 1,
                                           .scan = Scan::Rows,
                                           .sizeBytes = 2},
                               "/* 2 bpp, msb first, rows byte-aligned, codes W3 L2 D1 B0, 16-bit sizes */"},
                    HeaderCase{"planes_rows_32",
                               PixelLayout{.codes = {3, 1, 2, 0},
                                           .bpp = 2,
                                           .bitOrder = BitOrder::Msb,
                                           .rowAlign = 32,
                                           .planes = 2,
                                           .scan = Scan::Rows},
                               "/* 2 planes of 1 bpp, msb first, rows 32-bit-aligned, codes W3 L1 D2 B0 */"},
                    HeaderCase{"nibbles_columns_16",
                               PixelLayout{.codes = {15, 10, 5, 0},
                                           .bpp = 4,
                                           .bitOrder = BitOrder::Lsb,
                                           .rowAlign = 16,
                                           .planes = 1,
                                           .scan = Scan::Columns},
                               "/* 4 bpp, lsb first, columns 16-bit-aligned, codes W15 L10 D5 B0 */"},
                    HeaderCase{"bytes_pages",
                               PixelLayout{.codes = {255, 170, 85, 0},
                                           .bpp = 8,
                                           .bitOrder = BitOrder::Lsb,
                                           .rowAlign = 8,
                                           .planes = 1,
                                           .scan = Scan::Pages},
                               "/* 8 bpp, lsb first, pages of vertical bytes, codes W255 L170 D85 B0 */"}),
    caseName);

// Shares its name with the parameterized fixture without a clash, since GoogleTest registers those
// cases under the prefixed suite name Layouts/LayoutHeaderLine.
TEST(LayoutHeaderLine, NamesNoLayoutForOtherText)
{
    // Except for the last, each text is one step away from a line the parser could take, so a
    // lenient match would let it through. B003 has the value 3, a code that fits 4 bpp, and is
    // still refused: only the exact spelling the writer produces counts.
    for (const char* line : {
             "/* 2 bpp, lsb first, rows run on, codes W0 L1 D2 B3*/",          // blank missing
             "/* 3 bpp, lsb first, rows run on, codes W0 L1 D2 B3 */",         // no such bits a pixel
             "/* 2 bpp, lsb first, rows run on, codes W0 L1 D1 B3 */",         // two levels, one code
             "/* 2 bpp, lsb first, rows run on, codes W0 L1 D2 B4 */",         // a code above 3
             "/* 4 bpp, lsb first, rows run on, codes W0 L1 D2 B003 */",       // not as written
             "/* 2 bpp, lsb first, rows 4-bit-aligned, codes W0 L1 D2 B3 */",  // no such alignment
             "/* 4 planes of 1 bpp, msb first, rows run on, codes W0 L1 D2 B3 */",
             "/* 2 bpp, lsb first, rows run on, codes W0 L1 D2 B3, 8-bit sizes */",
             "/* dx, dy */",
         })
        EXPECT_FALSE(parseLayoutHeaderLine(line).has_value()) << line;
}

// Two planes, msb first, rows byte-aligned, 16-bit sizes, worked by hand:
// the codes 0 1 2 3 0 / 1 2 3 0 1 / 2 3 0 1 2 have the low bits 01010 /
// 10101 / 01010 (80, 168, 80) and the high bits 00110 / 01100 / 11001
// (48, 96, 200), each row a byte whose first pixel is bit 7.
TEST(LayoutIncludeFile, PlanesFollowEachOtherUnderTheirComments)
{
    // Each level's code equals its place in the order W, L, D, B, so the planes can be read
    // straight off the picture. White's code is 0, so the three unused bits at the end of each row
    // byte are 0 in both planes.
    const PixelLayout layout = PixelLayout{.codes = {0, 1, 2, 3},
                                           .bpp = 2,
                                           .bitOrder = BitOrder::Msb,
                                           .rowAlign = 8,
                                           .planes = 2,
                                           .scan = Scan::Rows,
                                           .sizeBytes = 2};
    const std::string text = includeText(workedPicture(), "pic.png", "pic", IncludeLayout(layout));
    // The whole text is compared, which pins the CRLF line ends, the blanks before them and the
    // column widths as well as the numbers. Each side takes two bytes, low byte first: 5, 0 is 5 +
    // 0 x 256. The picture is drawn once more in characters after the array.
    EXPECT_EQ(text,
              "/*  Picture from pic.png  */\r\n"
              "/* 2 planes of 1 bpp, msb first, rows byte-aligned, codes W0 L1 D2 B3, 16-bit sizes */\r\n"
              "const char pic[] = \r\n"
              "{ \r\n"
              "   5,   0,     3,   0,  /* dx, dy: low byte, high byte */\r\n"
              "\r\n"
              "/* plane 0: the low bit of each code */\r\n"
              "/* Y   0 */ 80, \r\n"
              "/* Y   1 */168, \r\n"
              "/* Y   2 */ 80, \r\n"
              "/* plane 1: the high bit of each code */\r\n"
              "/* Y   0 */ 48, \r\n"
              "/* Y   1 */ 96, \r\n"
              "/* Y   2 */200, \r\n"
              " };\r\n"
              "/*\r\n"
              ".+oM.\r\n"
              "+oM.+\r\n"
              "oM.+o\r\n"
              "*/ \r\n"
              "\r\n");
    // With no expected layout given, the reader has to take the layout from the comment line of
    // the file itself; layoutNamed then reports that such a line was found.
    const IncludeFile file = readIncludeText(text, std::nullopt);
    EXPECT_EQ(file.grey, workedPicture());
    EXPECT_EQ(file.layout, layout);
    EXPECT_TRUE(file.layoutNamed);
}

// Pages of 4 bpp hold two rows: page 0 pairs rows 0 and 1 (top pixel in the
// low nibble), page 1 holds row 2 alone.
TEST(LayoutIncludeFile, PagesAreLabelledByPage)
{
    // A vertical byte of 8 bits holds 8 / 4 = 2 rows, so three rows need two pages. Column 1 of
    // page 0 has light grey 5 above dark grey 10: 5 + 10 x 16 = 165. In page 1 the high nibble
    // lies below the picture and holds white's code, 0, so its bytes are simply the codes of row
    // 2.
    const PixelLayout layout = PixelLayout{.codes = {0, 5, 10, 15},
                                           .bpp = 4,
                                           .bitOrder = BitOrder::Lsb,
                                           .rowAlign = 8,
                                           .planes = 1,
                                           .scan = Scan::Pages};
    const std::string text = includeText(workedPicture(), "pic.png", "pic", IncludeLayout(layout));
    // The match begins at the blank line after the sizes and runs to the closing brace, so it also
    // shows that a single plane gets no plane comment and that no third page follows.
    EXPECT_THAT(text, HasSubstr("\r\n\r\n"
                                "/* P   0 */ 80, 165, 250,  15,  80, \r\n"
                                "/* P   1 */ 10,  15,   0,   5,  10, \r\n"
                                " };\r\n"));
    EXPECT_EQ(readIncludeText(text, std::nullopt).grey, workedPicture());
}

// A file that is written correctly and then damaged in one place. An empty `from` is found at
// position 0 and replaces nothing, which leaves the file intact for the case where only `expected`
// disagrees with it. `expected` is what the caller tells the reader; std::nullopt leaves the
// choice to the file.
struct RefusalCase {
    const char* name;
    PixelLayout written;
    std::string from;  // replaced in the written text
    std::string to;
    std::optional<PixelLayout> expected;
    std::string message;
};

PRINT_CASE_BY_NAME(RefusalCase);

class LayoutReaderRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(LayoutReaderRefuses, ReportsTheLine)
{
    const RefusalCase& c = GetParam();
    std::string text = includeText(workedPicture(), "a.png", "a", IncludeLayout(c.written));
    const std::size_t at = text.find(c.from);
    // Stops the case if the writer's text no longer contains the piece to damage; otherwise
    // replace() would throw std::out_of_range at npos and hide the real cause. The text is printed
    // to show what the writer gave instead.
    ASSERT_NE(at, std::string::npos) << text;
    // Changes only the first occurrence, so `from` has to be specific enough to hit the intended
    // line.
    text.replace(at, c.from.size(), c.to);
    // Only the beginning of the message is compared, so a case may stop before the message's end.
    EXPECT_THAT([&] { readIncludeText(text, c.expected); },
                ThrowsMessage<EIncludeFormatError>(testing::StartsWith(c.message)));
}

// A row of five 2-bit pixels takes 10 bits, so alignment to 8 leaves six padding bits in its
// second byte for the padding case to damage.
const PixelLayout kRowsAligned = PixelLayout{.codes = {0, 1, 2, 3},
                                             .bpp = 2,
                                             .bitOrder = BitOrder::Lsb,
                                             .rowAlign = 8,
                                             .planes = 1,
                                             .scan = Scan::Rows};
// At 8 bpp only four of the 256 byte values are codes, which makes a pixel without a level
// possible. Four distinct 2-bit codes use up all the values of 2 bits, so a 2 bpp file cannot show
// this error.
const PixelLayout kBytes = PixelLayout{.codes = {255, 170, 85, 0},
                                       .bpp = 8,
                                       .bitOrder = BitOrder::Lsb,
                                       .rowAlign = 1,
                                       .planes = 1,
                                       .scan = Scan::Rows};

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutReaderRefuses,
    testing::Values(
        // Row 0 is 228, 0: the second byte holds pixel 4 in bits 0-1, the rest is padding.
        RefusalCase{"PaddingNotZero", kRowsAligned, "/* Y   0 */228,   0, ", "/* Y   0 */228,   4, ",
                    std::nullopt, "line 7: the unused bits of data byte 2 (the padding of a line) are not 0"},
        // White's code 3: row 0 is 3 2 1 0 = 27, then pixel 4's 3 and three positions of white's 3, 255.
        RefusalCase{"PaddingNotWhite", PixelLayout{.codes = {3, 2, 1, 0}, .rowAlign = 8},
                    "/* Y   0 */ 27, 255, ", "/* Y   0 */ 27,   3, ", std::nullopt,
                    "line 7: the unused bits of data byte 2 (the padding of a line) are not white's code 3"},
        RefusalCase{"NoCodeOfTheLayout", kBytes, "/* Y   0 */255, ", "/* Y   0 */  7, ", std::nullopt,
                    "line 7: pixel 1 of row 0 holds 7, which is no code of 8 bpp"},
        RefusalCase{
            "AnotherLayoutExpected", kRowsAligned, "", "", kWindowLayout,
            "line 2: the file holds 2 bpp, lsb first, rows byte-aligned, codes W0 L1 D2 B3, not 2 bpp, "
            "lsb first, rows run on"},
        RefusalCase{
            "UnknownLayoutLine", kRowsAligned, "2 bpp,", "3 bpp,", std::nullopt,
            "line 2: \"/* 3 bpp, lsb first, rows byte-aligned, codes W0 L1 D2 B3 */\" names no layout"},
        RefusalCase{"WindowFileWithASideOver255", kWindowLayout, "   5,     3,", " 320,     3,", std::nullopt,
                    "line 4: the side 320 does not fit one size byte"},
        RefusalCase{"SizeByteOver255",
                    PixelLayout{.codes = {0, 1, 2, 3},
                                .bpp = 2,
                                .bitOrder = BitOrder::Lsb,
                                .rowAlign = 1,
                                .planes = 1,
                                .scan = Scan::Rows,
                                .sizeBytes = 2},
                    "   5,   0,", " 300,   0,", std::nullopt, "line 5: size byte 300 is above 255"},
        RefusalCase{"PlaneCommentMissing",
                    PixelLayout{.codes = {0, 1, 2, 3},
                                .bpp = 2,
                                .bitOrder = BitOrder::Lsb,
                                .rowAlign = 1,
                                .planes = 2,
                                .scan = Scan::Rows},
                    "/* plane 1: the high bit of each code */\r\n", "", std::nullopt,
                    "line 11: expected \"/* plane 1: the high bit of each code */\""},
        RefusalCase{"ColumnLabelForRows", kRowsAligned, "/* Y   1 */", "/* X   1 */", std::nullopt,
                    "line 8: expected \"/* Y 1 */\" and the data bytes of row 1"}),
    caseName);

// The one rule every writer and the option parser ask, in the options' words.
TEST(LayoutProblem, NamesTheFirstFieldThatDoesNotFit)
{
    struct Case {
        PixelLayout layout;
        const char* problem;
    };
    // Fields a case leaves out keep PixelLayout's defaults, so each entry shows just what makes it
    // wrong. The last two differ in kind: 4 lies outside the 2-bit range 0..3, while 0, 5, 5, 15
    // all fit 4 bits but give two levels the same code, which could not be read back.
    for (const Case& c : std::vector<Case>{
             {PixelLayout{.bpp = 3}, "--bpp 3 is none of 1, 2, 4 or 8"},
             {PixelLayout{.bpp = 4, .planes = 2}, "--planes 2 splits 2-bit codes; --bpp 4 has no two planes"},
             {PixelLayout{.rowAlign = 4}, "--row-align 4 is none of 1, 8, 16 or 32"},
             {PixelLayout{.rowAlign = 16, .scan = Scan::Pages},
              "--scan pages writes whole bytes, so --row-align 16 does not apply; leave it out or give 8"},
             {PixelLayout{.sizeBytes = 3}, "--size-bytes 3 is none of 0, 1 or 2"},
             {PixelLayout{.codes = {0, 1, 2, 4}}, "--codes 0,1,2,4: the codes of --bpp 2 are 0..3"},
             {PixelLayout{.codes = {0, 5, 5, 15}, .bpp = 4},
              "--codes 0,5,5,15: the four levels need four distinct codes"},
         }) {
        // The text names the command-line option and its value, so the option parser can show it
        // to the user as it is.
        EXPECT_EQ(layoutProblem(c.layout), c.problem);
        EXPECT_FALSE(isValidLayout(c.layout));
        // Every packing writer refuses it rather than pack nonsense.
        EXPECT_THAT([&] { binaryBytes(GreyPicture(2, 2), c.layout); },
                    ThrowsMessage<Error>(HasSubstr(std::string("is not valid: ") + c.problem)));
        EXPECT_THAT([&] { includeText(GreyPicture(2, 2), "s", "a", IncludeLayout(c.layout)); },
                    ThrowsMessage<Error>(HasSubstr(c.problem)));
    }
    // A valid layout yields no value at all, not an empty text.
    EXPECT_EQ(layoutProblem(kWindowLayout), std::nullopt);
    // The counterpart of the refused pages case above: an alignment of 8 may be given with pages,
    // since their bytes are whole anyway, while 16 may not.
    EXPECT_EQ(
        layoutProblem(PixelLayout{.codes = {255, 170, 85, 0}, .bpp = 8, .rowAlign = 8, .scan = Scan::Pages}),
        std::nullopt);
}

TEST(LayoutProblem, PngGreyValuesComeFromTheLevels)
{
    // The full range of the depth is divided into three equal steps, brightest first: at 4 bits 15
    // / 3 = 5 gives 15, 10, 5, 0, and at 8 bits 255 / 3 = 85 gives 255, 170, 85, 0.
    EXPECT_EQ(greyValueCodes(2), (std::array<std::uint8_t, kMaxLevels>{3, 2, 1, 0}));
    EXPECT_EQ(greyValueCodes(4), (std::array<std::uint8_t, kMaxLevels>{15, 10, 5, 0}));
    EXPECT_EQ(greyValueCodes(8), (std::array<std::uint8_t, kMaxLevels>{255, 170, 85, 0}));
}

// Every position a layout packs that no pixel takes holds white's code, so a
// panel shows white there; where white's code is 0 that is the bytes as before.
TEST(Padding, EveryUnusedPositionHoldsWhitesCode)
{
    // A single pixel leaves nearly the whole byte unused, and it is black so that its code differs
    // from the white filling around it; a white pixel could not be told from padding.
    GreyPicture black(1, 1);
    black.setLevel(0, 0, kBlackLevel);
    struct Case {
        const char* name;
        PixelLayout layout;
        // Built from plain literals, which end at the first zero byte. That works because none of
        // the expected strings contains one; a case with a zero byte would need the length given,
        // as in the SizeBytes test.
        std::string bytes;
    };
    for (const Case& c : std::vector<Case>{
             // The window's layout: black 3 in bits 0-1, the rest 0.
             {"window", kWindowLayout, "\x03"},
             // Black 0 in bits 0-1, white 3 in the three positions the byte has left: 0b11111100.
             {"run on", PixelLayout{.codes = {3, 2, 1, 0}}, "\xFC"},
             // A page of four rows, the three below the picture white.
             {"pages", PixelLayout{.codes = {3, 2, 1, 0}, .rowAlign = 8, .scan = Scan::Pages}, "\xFC"},
             // Black 0 in bit 7 of both planes, white's 3 a 1 in each plane's seven unused bits.
             {"planes",
              PixelLayout{.codes = {3, 1, 2, 0}, .bitOrder = BitOrder::Msb, .rowAlign = 8, .planes = 2},
              "\x7F\x7F"},
             // A nibble of black 0 in the high half, white's 15 below; a row of 16 bits.
             {"nibbles",
              PixelLayout{.codes = {15, 10, 5, 0}, .bpp = 4, .bitOrder = BitOrder::Msb, .rowAlign = 16},
              "\x0F\xFF"},
         }) {
        // packedBytes gives the pixel data alone, without the size bytes that binaryBytes puts in
        // front, so one pixel can come out as a single byte.
        EXPECT_EQ(packedBytes(black, c.layout), c.bytes) << c.name;
        // Reading back ties the writer's filling to the reader's rule, which refuses padding that
        // is not white's code. Passing the layout as the expected one also makes the reader
        // compare it with what the file holds.
        const IncludeFile read =
            readIncludeText(includeText(black, "s", "a", IncludeLayout(c.layout)), c.layout);
        EXPECT_EQ(read.grey, black) << c.name;
    }
}

TEST(SizeBytes, SidesOver255TakeTwoBytes)
{
    const GreyPicture wide(400, 1);
    // Only the size bytes differ from the defaults, so the 400 pixels of 2 bits make 800 bits, the
    // 100 data bytes counted below.
    PixelLayout sixteen;
    sixteen.sizeBytes = 2;
    // 400 = 144 + 256: low byte first; 100 bytes of white.
    const std::string bytes = binaryBytes(wide, sixteen);
    // The length is given because the last byte is zero: without it the literal would end after
    // three bytes. 0x90 is 144 and 0x01 stands for 256; the height follows as 1, 0.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x90\x01\x01\x00", 4));
    EXPECT_EQ(bytes.size(), 4u + 100u);
    // The window layout has one byte a side, so 400 has to be refused; cut to its low byte it
    // would read back as 144.
    EXPECT_THROW(binaryBytes(wide, kWindowLayout), Error);
    // Without a layout argument includeText writes the window's form, which is bound by the same
    // limit of 255.
    EXPECT_THAT([&] { includeText(wide, "s", "a"); },
                ThrowsMessage<Error>(HasSubstr("the size line holds sides up to 255, the picture is 400x1")));
    const std::string text = includeText(wide, "s", "a", IncludeLayout(sixteen));
    EXPECT_THAT(text, HasSubstr("\r\n 144,   1,     1,   0,  /* dx, dy: low byte, high byte */\r\n"));
    // The reader must join the two bytes again, 144 + 1 x 256 = 400, to get the same picture.
    EXPECT_EQ(readIncludeText(text, std::nullopt).grey, wide);
}

TEST(PngWriter, LibpngReadsTwoBitGreyWithTheFourValues)
{
    // The grey values of the levels: white 3 down to black 0.
    const PixelLayout layout = PixelLayout{.codes = {3, 2, 1, 0},
                                           .bpp = 2,
                                           .bitOrder = BitOrder::Msb,
                                           .rowAlign = 8,
                                           .planes = 1,
                                           .scan = Scan::Rows};
    // PNG itself puts the leftmost pixel in the high bits and starts each row on a byte boundary,
    // which is why the layout is msb first with rows aligned to 8.
    const std::string png = pngBytes(workedPicture(), layout);
    const testpics::PngSamples read =
        testpics::readPngSamples(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    EXPECT_EQ(read.width, 5u);
    EXPECT_EQ(read.height, 3u);
    EXPECT_EQ(read.bitDepth, 2);
    EXPECT_EQ(read.colourType, 0);  // grey
    // The samples are the stored 2-bit values, not scaled to 0..255, so each row is the picture's
    // levels put through the codes: W L D B W gives 3, 2, 1, 0, 3.
    EXPECT_EQ(read.rows,
              (std::vector<std::vector<std::uint8_t>>{{3, 2, 1, 0, 3}, {2, 1, 0, 3, 2}, {1, 0, 3, 2, 1}}));

    // Other codes are written as they are, at the depth of their bits.
    const std::string nibbles = pngBytes(workedPicture(), PixelLayout{.codes = {0, 5, 10, 15},
                                                                      .bpp = 4,
                                                                      .bitOrder = BitOrder::Msb,
                                                                      .rowAlign = 8,
                                                                      .planes = 1,
                                                                      .scan = Scan::Rows});
    const testpics::PngSamples deep =
        testpics::readPngSamples(reinterpret_cast<const std::uint8_t*>(nibbles.data()), nibbles.size());
    EXPECT_EQ(deep.bitDepth, 4);
    // White is stored as 0 here, which a PNG viewer shows as black: the writer keeps the codes it
    // is given and does not turn them into grey values.
    EXPECT_EQ(deep.rows.front(), (std::vector<std::uint8_t>{0, 5, 10, 15, 0}));
    // PNG allows no side of zero, so an empty picture is refused although the layout is valid.
    EXPECT_THROW(pngBytes(GreyPicture(0, 3), layout), Error);
}

}  // namespace
