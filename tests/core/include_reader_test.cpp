/*
 * Feeds include-file text held in string constants to readIncludeText and checks either the names
 * and grey picture that come back or the error raised. The good inputs are one 6 x 2 example, the
 * same text with other line ends and blanks, an empty picture and a picture whose last byte is
 * only partly used. The damaged inputs each change one spot of the example through replaced(), so
 * the line number in the expected message follows from where that edit sits.
 */
#include "output/include_reader.h"
#include "output/include_format.h"
#include "support/case_names.h"
#include "support/grey_picture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// The 6 x 2 example file: rows 255 255 170 85 0 0 and 0 85 170 255 255 170.
const std::string kLogo =
    "/*  Picture from C:\\Bilder\\test.png  */\r\n"
    "const char logo[] = \r\n"
    "{ \r\n"
    "   6,     2,  /* dx, dy */\r\n"
    "\r\n"
    "/* Y   0 */144, \r\n"
    "/* Y   1 */191,  65, \r\n"
    " };\r\n"
    "/*\r\n"
    "..+oMM\r\n"
    "Mo+..+\r\n"
    "*/ \r\n"
    "\r\n";

// A grey picture of the given grey values, rows of `width`.
GreyPicture pictureOf(int width, int height, const std::vector<int>& values)
{
    // The values are grey shades such as 170, not levels, so they go into a colour picture first
    // and greyPictureOf turns that into levels. `values` needs at least width * height entries,
    // because the indexing is unchecked.
    Picture p(width, height);
    for (int i = 0; i < width * height; ++i)
        p.setPixel(i % width, i / width,
                   greyColor(static_cast<std::uint8_t>(values[static_cast<std::size_t>(i)])));
    return greyPictureOf(p);
}

// Changes only the first place where `from` occurs, so a search text must be long enough to hit
// the intended spot first.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // ASSERT cannot be used in a function that returns a value. If `from` is missing, this reports
    // it and the replace below throws std::out_of_range.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

std::string withLf(std::string text)
{
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

}  // namespace

TEST(IncludeReader, ReadsTheSixByTwoExample)
{
    ASSERT_EQ(kLogo.size(), 170u);
    const IncludeFile f = readIncludeText(kLogo, kWindowLayout);
    EXPECT_EQ(f.sourceName, "C:\\Bilder\\test.png");
    EXPECT_EQ(f.arrayName, "logo");
    // Each pixel takes two bits, the first one lowest: codes 0, 0, 1, 2 give 16 + 128 = 144. The
    // next byte runs over the row end: 3, 3 from row 0 and 3, 2 from row 1 give 3 + 12 + 48 + 128
    // = 191.
    EXPECT_EQ(f.grey, pictureOf(6, 2, {255, 255, 170, 85, 0, 0, 0, 85, 170, 255, 255, 170}));
}

TEST(IncludeReader, AcceptsLfLineEndsAndTrimmedBlanks)
{
    const std::string trimmed =
        replaced(replaced(withLf(kLogo), "logo[] = \n", "logo[] =\n"), "*/ \n", "*/\n");
    EXPECT_EQ(readIncludeText(withLf(kLogo), kWindowLayout).grey, readIncludeText(kLogo, kWindowLayout).grey);
    EXPECT_EQ(readIncludeText(trimmed, kWindowLayout).grey, readIncludeText(kLogo, kWindowLayout).grey);
}

TEST(IncludeReader, ReadsTheEmptyPicture)
{
    const std::string empty =
        "/*  Picture from nofile  */\r\nconst char mypicture[] = \r\n{ \r\n   0,     0,  /* dx, dy */\r\n"
        "\r\n };\r\n/*\r\n*/ \r\n\r\n";
    const IncludeFile f = readIncludeText(empty, kWindowLayout);
    EXPECT_EQ(f.sourceName, "nofile");
    EXPECT_EQ(f.grey.width(), 0);
    EXPECT_EQ(f.grey.height(), 0);
}

TEST(IncludeReader, ReadsTheLastPartialByte)
{
    // 3 x 1: codes 0, 1, 2 make one byte 0 + 4 + 32 = 36 with its top bits 0.
    const std::string text =
        "/*  Picture from a.png  */\r\nconst char a[] = \r\n{ \r\n   3,     1,  /* dx, dy */\r\n"
        "\r\n/* Y   0 */ 36, \r\n };\r\n/*\r\n.+o\r\n*/ \r\n\r\n";
    EXPECT_EQ(readIncludeText(text, kWindowLayout).grey, pictureOf(3, 1, {255, 170, 85}));
    // 100 is 36 + 64, which sets a bit in the place of a fourth pixel that a 3 x 1 picture does
    // not have.
    EXPECT_THAT([&] { readIncludeText(replaced(text, " 36, ", "100, "), kWindowLayout); },
                ::testing::ThrowsMessage<EIncludeFormatError>(
                    HasSubstr("line 6: the unused bits of the last data byte are not 0")));
}

TEST(IncludeReader, DrawsEachLevelByItsCharacter)
{
    EXPECT_EQ(drawingText(pictureOf(5, 1, {255, 170, 85, 0, 0}), "\n"), ".+oMM\n");
}

struct DamagedCase {
    const char* name;
    std::string from;
    std::string to;
    // The start of the error text, so that the line number in front is compared too.
    std::string message;
};

PRINT_CASE_BY_NAME(DamagedCase);

class IncludeReaderDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(IncludeReaderDamaged, ReportsTheLineWhereReadingFailed)
{
    const DamagedCase& c = GetParam();
    const std::string text = replaced(kLogo, c.from, c.to);
    EXPECT_THAT([&] { readIncludeText(text, kWindowLayout); },
                ::testing::ThrowsMessage<EIncludeFormatError>(::testing::StartsWith(c.message)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeReaderDamaged,
    ::testing::Values(
        DamagedCase{"ForeignFirstLine", "/*  Picture from", "// Picture from", "line 1: expected"},
        DamagedCase{"NoArray", "const char logo[] = ", "int logo = ", "line 2: expected"},
        DamagedCase{"SizeLineBroken", "   6,     2,", "   6;     2,",
                    "line 4: expected \"DX,  DY,  /* dx, dy */\" as the size line"},
        DamagedCase{"RowOutOfOrder", "/* Y   1 */", "/* Y   2 */",
                    "line 7: expected \"/* Y 1 */\" and the data bytes of row 1"},
        DamagedCase{"ByteAbove255", "191,", "391,", "line 7: data byte 391 is above 255"},
        DamagedCase{"ByteMissing", "191,  65, ", "191, ", "line 8: 2 data bytes for the 6x2 pixels"},
        DamagedCase{"ByteTooMany", "65, ", "65, 1, ",
                    "line 7: more data bytes than the 3 that the 6x2 pixels"},
        DamagedCase{"MoreRowsThanSize", "\r\n };", "\r\n/* Y   2 */\r\n };", "line 8: expected \" };\""},
        DamagedCase{"DrawingDisagrees", "Mo+..+", "Mo+.o+",
                    "line 11: column 5: \"o\" in the drawing, \".\" in the data"},
        DamagedCase{"DrawingTooShort", "..+oMM", "..+oM", "line 10: drawing row 0 has 5 characters"},
        DamagedCase{"DrawingForeignChar", "..+oMM", "..+oM#",
                    "line 10: column 6: \"#\" is not a drawing character"},
        DamagedCase{"Truncated", "*/ \r\n\r\n", "", "line 12: the file ends early"},
        DamagedCase{"TextAfterDrawing", "*/ \r\n\r\n", "*/ \r\n\r\nint x;\r\n", "line 14: unexpected text"}),
    caseName);
