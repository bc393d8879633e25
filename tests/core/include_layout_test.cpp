// The include file and the binary form for other displays and toolchains:
// bit order, C type, and what the reader makes of them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/binary_writer.h"
#include "output/include_format.h"
#include "output/include_reader.h"
#include "output/include_writer.h"
#include "support/case_names.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;

// One letter per grey level keeps the pixel rows in the tests readable as small pictures.
constexpr std::uint8_t W = kWhiteLevel;
constexpr std::uint8_t L = kLightGreyLevel;
constexpr std::uint8_t D = kDarkGreyLevel;
constexpr std::uint8_t B = kBlackLevel;

// Takes the pixels row by row from the top left. The vector must hold at least width * height
// levels, because the index is not checked; surplus entries are ignored.
GreyPicture pictureOf(int width, int height, const std::vector<std::uint8_t>& levels)
{
    GreyPicture p(width, height);
    // One running index gives both coordinates: with width 5, i = 7 lands at x = 2, y = 1.
    for (int i = 0; i < width * height; ++i)
        p.setLevel(i % width, i / width, levels[static_cast<std::size_t>(i)]);
    return p;
}

// Takes ints so that bytes above 127 can be written as plain numbers in the braces. Appending one
// char at a time keeps zero bytes, so {0, 0} gives a string of length 2 and not an empty one.
std::string bytesOf(const std::vector<int>& values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// White, light, dark, black: codes 0 1 2 3.
const GreyPicture kFour = pictureOf(4, 1, {W, L, D, B});
// 5 x 1: a full byte and one pixel (black) in a partial byte.
const GreyPicture kFive = pictureOf(5, 1, {B, W, W, W, B});

TEST(BitOrder, PlacesTheFirstPixelLowOrHigh)
{
    // lsb: 0 | 1 << 2 | 2 << 4 | 3 << 6 = 228; msb: 0 << 6 | 1 << 4 | 2 << 2 | 3 = 27.
    EXPECT_EQ(packedBytes(kFour, PixelLayout{.bitOrder = BitOrder::Lsb}), bytesOf({228}));
    EXPECT_EQ(packedBytes(kFour, PixelLayout{.bitOrder = BitOrder::Msb}), bytesOf({27}));
    // The partial byte holds its pixel where a full byte would: low or high bits.
    EXPECT_EQ(packedBytes(kFive, PixelLayout{.bitOrder = BitOrder::Lsb}), bytesOf({3, 3}));
    // Black is code 3, and 3 << 6 = 192. The first byte has black followed by three whites, the
    // second has black alone, so both come out the same.
    EXPECT_EQ(packedBytes(kFive, PixelLayout{.bitOrder = BitOrder::Msb}), bytesOf({192, 192}));

    // No layout is passed here, so this also pins the default: the 228 expected below is the
    // low-order-first value.
    const std::string lsb = includeText(kFour, "s", "four");
    const std::string msb =
        includeText(kFour, "s", "four", IncludeLayout(PixelLayout{.bitOrder = BitOrder::Msb}, "const char"));
    // Byte values are padded to three characters, which is why 27 is searched for with a blank in
    // front of it while 228 has none.
    EXPECT_NE(lsb.find("/* Y   0 */228, "), std::string::npos);
    EXPECT_NE(msb.find("/* Y   0 */ 27, "), std::string::npos);
    // The drawing does not change.
    EXPECT_EQ(lsb.substr(lsb.find("/*\r\n")), msb.substr(msb.find("/*\r\n")));
}

TEST(BinaryForm, SizeBytesThenThePackedPixels)
{
    EXPECT_EQ(binaryBytes(kFour, PixelLayout{.bitOrder = BitOrder::Lsb}), bytesOf({4, 1, 228}));
    EXPECT_EQ(binaryBytes(kFive, PixelLayout{.bitOrder = BitOrder::Msb}), bytesOf({5, 1, 192, 192}));
    // 255 is the largest width one size byte can hold. The 255 pixels need ceil(255 / 4) = 64
    // bytes, all zero because a new picture is expected to be white, code 0.
    EXPECT_EQ(binaryBytes(GreyPicture(255, 1), PixelLayout{.bitOrder = BitOrder::Lsb}),
              bytesOf({255, 1}) + std::string(64, '\0'));
    // An empty picture still has its two size bytes, so the form is never shorter than 2 bytes.
    EXPECT_EQ(binaryBytes(GreyPicture(), PixelLayout{.bitOrder = BitOrder::Lsb}), bytesOf({0, 0}));
    // 256 does not fit in a size byte and must be refused, not wrapped to 0. Width and height are
    // tried separately so that a check on only one of them would fail here.
    EXPECT_THROW(binaryBytes(GreyPicture(256, 1), PixelLayout{.bitOrder = BitOrder::Lsb}), Error);
    EXPECT_THROW(binaryBytes(GreyPicture(1, 256), PixelLayout{.bitOrder = BitOrder::Lsb}), Error);
}

TEST(CType, OnlyWordsAndBlanksStandBeforeTheName)
{
    // The rule is about form, not meaning: "_t1" passes though it names no known type, and
    // repeated blanks are accepted.
    for (const char* good : {"const char", "const unsigned char", "static const uint8_t",
                             "const uint8_t PROGMEM", "const  char", "_t1"})
        EXPECT_TRUE(isSafeCType(good)) << good;
    // Every entry breaks the form in its own way: no word at all, punctuation that could end the
    // declaration or open a comment, a line break that could start a directive, a tab in place of
    // a blank, or a word starting with a digit, even when it is not the first word.
    for (const char* bad : {"", " ", "*", "unsigned char *", "char;", "char x[1]; char", "char /*",
                            "char\n#define", "const\tchar", "9char", "const 1x", "char=", "char,"})
        EXPECT_FALSE(isSafeCType(bad)) << bad;
    // The writer applies the rule itself, so a caller that never asks isSafeCType still gets an
    // Error.
    EXPECT_THROW(
        includeText(kFour, "s", "a", IncludeLayout(PixelLayout{.bitOrder = BitOrder::Lsb}, "char; int")),
        Error);
    // The line breaks in the searched text prove that the type starts its line and that nothing
    // follows the equals sign but a blank.
    const std::string text = includeText(
        kFour, "s", "a", IncludeLayout(PixelLayout{.bitOrder = BitOrder::Lsb}, "static const uint8_t"));
    EXPECT_NE(text.find("\r\nstatic const uint8_t a[] = \r\n"), std::string::npos);
}

TEST(IncludeReader, ReadsBackEveryLayout)
{
    // The three sizes cover a full byte only, a full byte plus one pixel, and 9 pixels in 3 bytes,
    // where the second row starts inside the first byte.
    const GreyPicture pictures[] = {kFour, kFive, pictureOf(3, 3, {W, L, D, B, B, D, L, W, L})};
    for (const GreyPicture& picture : pictures) {
        // The reader is told the bit order, so each round trip passes the one the writer used. The
        // last check below breaks this: kFive written high-first ends in 192, which read low-first
        // has its bits in the unused part.
        for (const BitOrder order : {BitOrder::Lsb, BitOrder::Msb}) {
            for (const char* type : {"const char", "const unsigned char", "const uint8_t PROGMEM"}) {
                const IncludeFile file = readIncludeText(
                    includeText(picture, "src", "pic", IncludeLayout(PixelLayout{.bitOrder = order}, type)),
                    PixelLayout{.bitOrder = order});
                EXPECT_EQ(file.grey, picture) << type;
                EXPECT_EQ(file.cType, type);
                EXPECT_EQ(file.arrayName, "pic");
                // Zero even for the pictures with a partial byte: when the data is complete, the
                // drawing supplies no pixels.
                EXPECT_EQ(file.pixelsFromDrawing, 0);
            }
        }
    }
    // Read in the wrong order, the unused bits of the partial byte are not 0.
    EXPECT_THROW(
        readIncludeText(
            includeText(kFive, "s", "a", IncludeLayout(PixelLayout{.bitOrder = BitOrder::Msb}, "const char")),
            kWindowLayout),
        EIncludeFormatError);
}

TEST(IncludeReader, TakesTheMissingLastPartialByteFromTheDrawing)
{
    // 5 x 3 = 15 pixels need 4 bytes; a writer without the last partial byte leaves 3.
    const GreyPicture picture = pictureOf(5, 3, {W, L, D, B, W, L, D, B, W, L, D, B, W, L, D});
    std::string text = includeText(picture, "s", "a");
    // The last row line ends in the partial byte: "/* Y   2 */228,  36, ".
    const std::size_t end = text.rfind("\r\n };");
    // Each value takes five characters, "nnn, ", so cutting five removes exactly one byte; 36 is 0
    // | 1 << 2 | 2 << 4. This is an ASSERT because with any other text here the erase would damage
    // something else and the checks below would mean nothing.
    ASSERT_EQ(text.substr(end - 5, 5), " 36, ");
    text.erase(end - 5, 5);
    const IncludeFile file = readIncludeText(text, kWindowLayout);
    EXPECT_EQ(file.grey, picture);
    // The 3 bytes left hold 12 pixels, so 15 - 12 = 3 come from the drawing.
    EXPECT_EQ(file.pixelsFromDrawing, 3);

    // Two bytes short is still damage.
    std::string shorter = text;
    // The position is searched again because the first cut moved the end of the array. This cut
    // takes a full byte, and the reader must refuse although the drawing still shows all 15
    // pixels.
    shorter.erase(shorter.rfind("\r\n };") - 5, 5);
    EXPECT_THROW(readIncludeText(shorter, kWindowLayout), EIncludeFormatError);
}

struct CompileCase {
    // Unique in the list, and only letters, digits and underscores, as GoogleTest requires of
    // parameter names.
    const char* name;
    const char* given;      // the name asked for, by file name or --name
    const char* arrayName;  // the name the file declares
};

PRINT_CASE_BY_NAME(CompileCase);

class CompiledInclude : public testing::TestWithParam<CompileCase> {};

// The real clients: with "const unsigned char" the same file compiles as C
// and as C++, where the default's bytes above 127 are a narrowing error, after
// the standard headers a firmware source includes, whatever the name.
TEST_P(CompiledInclude, CompilesAsCAndCxxWithUnsignedChar)
{
    const CompileCase& c = GetParam();
    const TempDir temp;
    const fs::path& dir = temp.path();
    const IncludeLayout layout(PixelLayout{.bitOrder = BitOrder::Msb}, "const unsigned char");
    // Binary mode keeps the line ends as the writer made them. The stream is a temporary, so the
    // file is closed before a compiler reads it. The first four pixels are black, which makes the
    // first data byte 255, a value above 127.
    std::ofstream(dir / "pic.inc", std::ios::binary)
        << includeText(pictureOf(5, 2, {B, B, B, B, D, W, L, D, B, B}), "a.png", c.given, layout);
    // main.c uses the expected name, so an include file that declares any other name does not
    // compile.
    const std::string name = c.arrayName;
    // 2 size bytes and ceil(10 / 4) = 3 data bytes; a negative size stops the compile.
    std::ofstream(dir / "main.c") << "#include <stdio.h>\n"
                                     "#include <errno.h>\n"
                                     "#include <stddef.h>\n"
                                     "#include <stdint.h>\n"
                                     "#include \"pic.inc\"\n"
                                  << "typedef char check[sizeof " << name << " == 5 ? 1 : -1];\n"
                                  << "int main(void) { return " << name << "[2] == 255 ? 0 : 1; }\n";
    // Both languages get the same source text; only the extension differs.
    fs::copy_file(dir / "main.c", dir / "main.cpp");
    // The strict and the GNU modes differ in what they predefine: on Linux, the plain names linux
    // and unix are macros only in the GNU modes. With -fsyntax-only nothing is linked or run, and
    // -Werror makes any reported warning a failure.
    const struct {
        const char* compiler;
        const char* command;
    } compilers[] = {{"cc", "cc -std=c99 -Wall -Werror -fsyntax-only main.c"},
                     {"cc", "cc -std=gnu11 -Wall -Werror -fsyntax-only main.c"},
                     {"g++", "g++ -std=c++17 -Wall -Werror -Werror=narrowing -fsyntax-only main.cpp"},
                     {"g++", "g++ -std=gnu++17 -Wall -Werror -Werror=narrowing -fsyntax-only main.cpp"}};
    for (const auto& compiler : compilers) {
        // A missing compiler fails the test instead of skipping it, so a pass means that all four
        // commands ran. The loop goes on to the remaining ones.
        if (std::system(("command -v " + std::string(compiler.compiler) + " >/dev/null 2>&1").c_str()) != 0) {
            ADD_FAILURE() << "no " << compiler.compiler << " found";
            continue;
        }
        // The relative names main.c, pic.inc and log depend on the cd. The log is overwritten by
        // each command, so the text shown on a failure belongs to the command that failed.
        const std::string command = "cd '" + dir.string() + "' && " + compiler.command + " >log 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << compiler.command << "\n" << readFile(dir / "log");
    }
}

// Only "logo" keeps its name; every other name here means something in C, C++, their libraries or
// the GNU modes and gets the "pic_" prefix. C++ keywords are included although C allows them,
// since one file must serve both languages.
INSTANTIATE_TEST_SUITE_P(
    Names, CompiledInclude,
    testing::Values(
        CompileCase{"plain", "logo", "logo"}, CompileCase{"cxx_keyword_class", "class", "pic_class"},
        CompileCase{"cxx_keyword_new", "new", "pic_new"},
        CompileCase{"cxx_keyword_template", "template", "pic_template"},
        CompileCase{"cxx_alternative_token_and", "and", "pic_and"},
        CompileCase{"macro_errno", "errno", "pic_errno"}, CompileCase{"macro_NULL", "NULL", "pic_NULL"},
        CompileCase{"macro_EOF", "EOF", "pic_EOF"}, CompileCase{"macro_stdin", "stdin", "pic_stdin"},
        CompileCase{"macro_stdout", "stdout", "pic_stdout"},
        CompileCase{"macro_stderr", "stderr", "pic_stderr"},
        CompileCase{"macro_assert", "assert", "pic_assert"},
        CompileCase{"macro_offsetof", "offsetof", "pic_offsetof"},
        CompileCase{"type_size_t", "size_t", "pic_size_t"},
        CompileCase{"type_uint8_t", "uint8_t", "pic_uint8_t"}, CompileCase{"type_FILE", "FILE", "pic_FILE"},
        CompileCase{"function_main", "main", "pic_main"}, CompileCase{"namespace_std", "std", "pic_std"},
        CompileCase{"c23_keyword_true", "true", "pic_true"},
        CompileCase{"c23_keyword_false", "false", "pic_false"},
        CompileCase{"c23_keyword_bool", "bool", "pic_bool"},
        CompileCase{"library_round", "round", "pic_round"},
        CompileCase{"library_printf", "printf", "pic_printf"},
        CompileCase{"library_memcpy", "memcpy", "pic_memcpy"}, CompileCase{"library_abs", "abs", "pic_abs"},
        CompileCase{"library_exit", "exit", "pic_exit"}, CompileCase{"gnu_macro_linux", "linux", "pic_linux"},
        CompileCase{"gnu_macro_unix", "unix", "pic_unix"},
        CompileCase{"gnu_builtin_index", "index", "pic_index"},
        CompileCase{"gnu_builtin_bzero", "bzero", "pic_bzero"}),
    caseName);

}  // namespace
