/*
 * Checks the include-file text byte for byte, from grey levels packed four to a byte down to the
 * character drawing, and then the same text written to disk. Most tests call includeText and pick
 * lines out of the result by index, so they depend on the fixed header of five lines before the
 * first row. Tables of cases cover the packing of single rows, the making of array names and the
 * cleaning of the source comment. The last tests write real files, provoke file errors and let a C
 * compiler judge the output.
 */
#include "output/include_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/case_names.h"
#include "support/grey_picture.h"
#include "support/temp_files.h"

namespace {

using testing::HasSubstr;

constexpr std::uint8_t W = kWhiteLevel;      // code 0 '.'
constexpr std::uint8_t L = kLightGreyLevel;  // code 1 '+'
constexpr std::uint8_t D = kDarkGreyLevel;   // code 2 'o'
constexpr std::uint8_t B = kBlackLevel;      // code 3 'M'

// Takes levels rather than colours, row by row from the left. The list must not be longer than
// width * height, or y = i / width runs past the last row.
GreyPicture pictureOf(int width, int height, std::initializer_list<std::uint8_t> levels)
{
    GreyPicture p(width, height);
    int i = 0;
    for (std::uint8_t level : levels) {
        p.setLevel(i % width, i / width, level);
        ++i;
    }
    return p;
}

// Each line followed by CR LF, as the file holds them.
std::string crlfLines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Only text that ends in CR LF becomes a line, so an unfinished tail is dropped. A CR LF directly
// after another gives an empty line, which is how the blank last line of a file gets counted.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // `end` is set in the condition and used by the step, which moves past both characters of the
    // line end.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// The 6 x 2 picture of the worked example, from C:\Bilder\test.png to logo.inc.
const GreyPicture kExample = pictureOf(6, 2, {W, W, L, D, B, B, B, D, L, W, W, L});
// A byte is printed on the line of the row that completes it. Row 0 has six pixels and so
// completes one byte; its last two pixels wait for the first two of row 1, which therefore shows
// two bytes. The last one holds codes 1, 0, 0, 1: 1 + 64 = 65.
const std::string kExampleText = crlfLines({
    "/*  Picture from C:\\Bilder\\test.png  */",
    "const char logo[] = ",
    "{ ",
    "   6,     2,  /* dx, dy */",
    "",
    "/* Y   0 */144, ",
    "/* Y   1 */191,  65, ",
    " };",
    "/*",
    "..+oMM",
    "Mo+..+",
    "*/ ",
    "",
});

TEST(IncludeText, WorkedExampleByteForByte)
{
    const std::string text = includeText(kExample, "C:\\Bilder\\test.png", "logo");
    EXPECT_EQ(text, kExampleText);
    // The length includes the CR of each line end, so it also guards the expected text above
    // against a slip in its own line ends.
    EXPECT_EQ(text.size(), 170u);
}

TEST(IncludeText, EmptyPictureBeforeAnyLoad)
{
    // With no pixels there are no row lines and no drawing rows, yet the size line, the blank line
    // and the empty drawing comment remain.
    EXPECT_EQ(includeText(GreyPicture(), "nofile", arrayNameFor("mypicture.inc")),
              crlfLines({
                  "/*  Picture from nofile  */",
                  "const char mypicture[] = ",
                  "{ ",
                  "   0,     0,  /* dx, dy */",
                  "",
                  " };",
                  "/*",
                  "*/ ",
                  "",
              }));
}

TEST(IncludeText, WidthTwoCompletesAByteEverySecondRowAndKeepsTheRest)
{
    // 2 x 3 = 6 pixels: row 1 completes the first byte (row 0 in the low bits),
    // row 2's two pixels are the extra last byte.
    EXPECT_EQ(includeText(pictureOf(2, 3, {W, L, D, B, L, D}), "x.png", "pic"),
              crlfLines({
                  "/*  Picture from x.png  */",
                  "const char pic[] = ",
                  "{ ",
                  "   2,     3,  /* dx, dy */",
                  "",
                  "/* Y   0 */",
                  "/* Y   1 */228, ",
                  "/* Y   2 */  9, ",
                  " };",
                  "/*",
                  ".+",
                  "oM",
                  "+o",
                  "*/ ",
                  "",
              }));
}

TEST(IncludeText, Width128PutsThirtyTwoBytesOnEveryRowLine)
{
    // 128 pixels fill exactly 32 bytes, so no byte is shared between rows and each row line looks
    // the same apart from its number. The four levels in turn give 228 for each byte.
    GreyPicture grey(128, 160);
    const std::uint8_t cycle[4] = {W, L, D, B};
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 128; ++x) grey.setLevel(x, y, cycle[x % 4]);
    }
    std::string bytes;
    std::string drawn;
    for (int i = 0; i < 32; ++i) {
        bytes += "228, ";
        drawn += ".+oM";
    }
    const std::vector<std::string> lines = splitLines(includeText(grey, "big.png", "big"));
    ASSERT_EQ(lines.size(), 5u + 160u + 2u + 160u + 2u);
    // Three-digit sizes use up most of the padding: the width is set in 4 characters and the
    // height in 6.
    EXPECT_EQ(lines[3], " 128,   160,  /* dx, dy */");
    EXPECT_EQ(lines[5], "/* Y   0 */" + bytes);
    EXPECT_EQ(lines[164], "/* Y 159 */" + bytes);
    EXPECT_EQ(lines[165], " };");
    EXPECT_EQ(lines[167], drawn);
    EXPECT_EQ(lines[326], drawn);
}

struct RowCase {
    std::string name;
    std::vector<TColor> pixels;  // turned into levels as a test's colours are
    std::string rowLine;
    std::string drawing;
};

PRINT_CASE_BY_NAME(RowCase);

class IncludeRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(IncludeRowTest, PacksAndDrawsOneRow)
{
    const RowCase& c = GetParam();
    Picture colours(static_cast<int>(c.pixels.size()), 1);
    for (std::size_t x = 0; x < c.pixels.size(); ++x) colours.setPixel(static_cast<int>(x), 0, c.pixels[x]);
    const GreyPicture grey = greyPictureOf(colours);
    const std::vector<std::string> lines = splitLines(includeText(grey, "s", "n"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[5], c.rowLine);
    EXPECT_EQ(lines[6], " };");
    EXPECT_EQ(lines[8], c.drawing);
}

// TColor keeps red in its lowest byte, so 0x00FFFFAA has red AA and becomes code 1. Reds FF, AA,
// 55 and 00 have their own codes, and a near miss such as FE or 54 becomes code 3, not the nearest
// level. Unused high bits of a last byte stay 0: three black pixels give 3 + 12 + 48 = 63, not
// 255.
INSTANTIATE_TEST_SUITE_P(
    Rows, IncludeRowTest,
    testing::Values(
        RowCase{"four_levels", {0x00FFFFFF, 0x00AAAAAA, 0x00555555, 0x00000000}, "/* Y   0 */228, ", ".+oM"},
        // Green and blue differ from red in every pixel; only red counts.
        RowCase{"red_byte_alone_decides",
                {0x000000FF, 0x00FFFFAA, 0x00FF0055, 0x00FFFF00},
                "/* Y   0 */228, ",
                ".+oM"},
        RowCase{"other_red_values_are_M",
                {0x00000054, 0x000000AB, 0x000000FE, 0x00000001},
                "/* Y   0 */255, ",
                "MMMM"},
        RowCase{"one_pixel_extra_byte", {0x00AAAAAA}, "/* Y   0 */  1, ", "+"},
        RowCase{"three_pixels_extra_byte", {0, 0, 0}, "/* Y   0 */ 63, ", "MMM"},
        RowCase{"five_pixels_extra_byte",
                {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00555555},
                "/* Y   0 */  0,   2, ",
                "....o"}),
    caseName);

struct NameCase {
    std::string name;
    std::string path;
    std::string arrayName;
};

PRINT_CASE_BY_NAME(NameCase);

class ArrayNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ArrayNameTest, NamesTheArray)
{
    EXPECT_EQ(arrayNameFor(GetParam().path), GetParam().arrayName);
}

// The name is what follows the last slash, backslash or colon, up to the first dot; if nothing is
// left, it is "mypicture". Each byte that cannot stand in an identifier becomes one underscore, so
// two UTF-8 letters of two bytes give four. Names that start with a digit or are already taken in
// C or C++ get "pic_" in front, compared whole and with case, so "int8" and "Errno" stay. The
// split literal keeps the "e" from being read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(Paths, ArrayNameTest,
                         testing::Values(NameCase{"cut_at_first_dot", "/tmp/out/logo.klein.inc", "logo"},
                                         NameCase{"backslash_path", "C:\\Ausgabe\\logo.inc", "logo"},
                                         NameCase{"colon_only", "d:logo.inc", "logo"},
                                         NameCase{"no_dot_used_whole", "/tmp/README", "README"},
                                         NameCase{"leading_dot_gives_default", "/tmp/.inc", "mypicture"},
                                         NameCase{"empty_path", "", "mypicture"},
                                         NameCase{"dash_to_underscore", "my-logo.inc", "my_logo"},
                                         NameCase{"blank_to_underscore", "my logo.inc", "my_logo"},
                                         NameCase{"utf8_bytes_each_to_underscore",
                                                  "Gr\xC3\xBC\xC3\x9F"
                                                  "e.inc",
                                                  "Gr____e"},
                                         NameCase{"leading_digit", "9lives.inc", "pic_9lives"},
                                         NameCase{"keyword_int", "int.inc", "pic_int"},
                                         NameCase{"keyword_bool", "bool.inc", "pic_bool"},
                                         NameCase{"keyword_restrict", "restrict.inc", "pic_restrict"},
                                         NameCase{"keyword_Bool", "_Bool.inc", "pic__Bool"},
                                         NameCase{"predefined_macro", "__LINE__.inc", "pic___LINE__"},
                                         NameCase{"cxx_keyword_class", "class.inc", "pic_class"},
                                         NameCase{"cxx_keyword_new", "/tmp/new.inc", "pic_new"},
                                         NameCase{"cxx_keyword_char8_t", "char8_t.inc", "pic_char8_t"},
                                         NameCase{"macro_errno", "errno.inc", "pic_errno"},
                                         NameCase{"macro_NULL", "NULL.inc", "pic_NULL"},
                                         NameCase{"macro_stdout", "stdout.x.inc", "pic_stdout"},
                                         NameCase{"type_size_t", "size_t.inc", "pic_size_t"},
                                         NameCase{"function_main", "main.inc", "pic_main"},
                                         NameCase{"case_matters", "Errno.inc", "Errno"},
                                         NameCase{"library_function", "clock.inc", "pic_clock"},
                                         NameCase{"keyword_prefix_is_fine", "int8.inc", "int8"},
                                         NameCase{"underscore_lower_is_fine", "_logo.inc", "_logo"}),
                         caseName);

TEST(IncludeText, ArrayNameIsMadeSafeEvenWhenPassedDirectly)
{
    // includeText cleans the name itself, so a caller that skips arrayNameFor still gets a valid
    // identifier.
    EXPECT_THAT(includeText(GreyPicture(), "s", "a-b"), HasSubstr("\r\nconst char a_b[] = \r\n"));
    EXPECT_THAT(includeText(GreyPicture(), "s", ""), HasSubstr("\r\nconst char mypicture[] = \r\n"));
}

struct SourceCase {
    std::string name;
    std::string source;
    std::string firstLine;
};

PRINT_CASE_BY_NAME(SourceCase);

class SourceCommentTest : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceCommentTest, SourceCannotBreakTheComment)
{
    EXPECT_EQ(splitLines(includeText(GreyPicture(), GetParam().source, "n")).front(), GetParam().firstLine);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceCommentTest,
    testing::Values(SourceCase{"plain_kept", "/home/a/b c.png", "/*  Picture from /home/a/b c.png  */"},
                    SourceCase{"close_and_open", "a*/b/*c", "/*  Picture from a* /b/ *c  */"},
                    SourceCase{"star_slash_star", "*/*", "/*  Picture from * / *  */"},
                    SourceCase{"slash_star_slash", "/*/", "/*  Picture from / * /  */"},
                    SourceCase{"doubled", "**//**", "/*  Picture from ** // **  */"},
                    SourceCase{"newline_and_cr", "a\nb\rc", "/*  Picture from a?b?c  */"},
                    SourceCase{"tab_and_del", "a\tb\x7f", "/*  Picture from a?b?  */"},
                    // A replaced control character must not let "*" and "/" meet.
                    SourceCase{"control_between", "*\x01/", "/*  Picture from *?/  */"},
                    SourceCase{"high_bytes_as_held",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e.png",
                               "/*  Picture from Gr\xC3\xBC\xC3\x9F"
                               "e.png  */"}),
    caseName);

TEST(WriteIncludeFile, WritesTheTextAndReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = (dir.path() / "logo.inc").string();
    writeIncludeFile(path, kExample, "C:\\Bilder\\test.png");
    EXPECT_EQ(readFile(path), kExampleText);

    // The second text is shorter than the first, 101 bytes against 170, so the size check would
    // show any old content left behind the new. The array is named "logo" after the path, since no
    // name is passed.
    writeIncludeFile(path, GreyPicture(), "nofile");
    EXPECT_EQ(readFile(path).size(), 101u);
    EXPECT_THAT(readFile(path),
                testing::StartsWith("/*  Picture from nofile  */\r\nconst char logo[] = \r\n"));
}

struct ErrorCase {
    std::string name;
    std::string path;  // "@" stands for the temporary directory
    std::string message;
    int code;
};

PRINT_CASE_BY_NAME(ErrorCase);

class WriteIncludeErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(WriteIncludeErrorTest, RaisesTheFileLayerError)
{
    TempDir dir;
    std::string path = GetParam().path;
    // Only a leading "@" is replaced: "@/missing/logo.inc" becomes a path below the temporary
    // folder, and "@" alone becomes the folder itself.
    if (path.starts_with('@')) path = dir.path().string() + path.substr(1);
    EXPECT_THAT([&] { writeIncludeFile(path, kExample, "s"); },
                testing::Throws<EInOutError>(
                    testing::AllOf(testing::Property(&EInOutError::what, HasSubstr(GetParam().message)),
                                   testing::Property(&EInOutError::code, GetParam().code))));
}

// On Linux /dev/full can be opened but refuses written data for lack of space, so this case fails
// in writing. The other two have no file that could be written: one lacks the folder, the other
// names a folder.
INSTANTIATE_TEST_SUITE_P(Errors, WriteIncludeErrorTest,
                         testing::Values(ErrorCase{"disk_full", "/dev/full", "Disk full", 101},
                                         ErrorCase{"missing_folder", "@/missing/logo.inc", "Invalid filename",
                                                   3},
                                         ErrorCase{"path_is_folder", "@", "File access denied", 5}),
                         caseName);

// The real client: a C compiler must accept every generated file, hostile
// names included, with the data length that the picture needs.
TEST(IncludeFile, CompilesAsC99)
{
    // The shell looks for the compiler first, so a machine without one skips the test instead of
    // failing it.
    if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler (cc) found";
    TempDir dir;
    struct Generated {
        std::string file;
        std::string source;
        GreyPicture picture;
        std::string arrayName;
        int bytes;  // 2 + one per started group of four pixels
    };
    // The array names must differ, as all files are included into one C source. Byte counts are
    // the two size bytes plus the pixels rounded up to fours: 12 pixels give 2 + 3 = 5, and 5
    // pixels give 2 + 2 = 4. The source "?\?/" is escaped so that this file does not itself
    // contain the trigraph that C99 reads as a backslash.
    const std::vector<Generated> files = {
        {"logo.inc", "C:\\Bilder\\test.png", kExample, "logo", 5},
        {"int.inc", "evil */ int x; /* more", pictureOf(3, 1, {B, B, B}), "pic_int", 3},
        {"9lives.inc", "line\nbreak\r\\", pictureOf(1, 1, {L}), "pic_9lives", 3},
        {"my-logo.x.inc", "*/*/*", pictureOf(2, 3, {W, L, D, B, L, D}), "my_logo", 4},
        {"__LINE__.inc", "/*/ trail\\", GreyPicture(), "pic___LINE__", 2},
        {".inc", "?\?/", pictureOf(5, 1, {W, W, W, W, D}), "mypicture", 4},
    };
    std::string mainC;
    for (const Generated& g : files) {
        writeIncludeFile((dir.path() / g.file).string(), g.picture, g.source);
        mainC += "#include \"" + g.file + "\"\n";
        // A negative array size stops the compile when the data length is wrong.
        mainC += "typedef char check_" + g.arrayName + "[sizeof " + g.arrayName +
                 " == " + std::to_string(g.bytes) + " ? 1 : -1];\n";
    }
    mainC +=
        "int main(void) { return logo[0] + pic_int[0] + pic_9lives[0] + my_logo[0] + pic___LINE__[0] + "
        "mypicture[0]; }\n";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the compiler reads it.
    std::ofstream(dir.path() / "main.c") << mainC;
    const std::string log = (dir.path() / "cc.log").string();
    const std::string command = "cc -std=c99 -Wall -Werror -fsyntax-only '" +
                                (dir.path() / "main.c").string() + "' >'" + log + "' 2>&1";
    // The log is read only when the check fails, to show the compiler's own messages.
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(log);
}

}  // namespace
