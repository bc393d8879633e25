// dorvi-convert's options for other displays and toolchains, run as a user
// would: dithering, inversion, thresholds from the picture, frame, bit order,
// C type, array name and the binary form, and --decode reading them back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/converter_run.h"
#include "support/png_file.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::string kHint = "Try 'dorvi-convert --help' for more information.\n";

std::string bytesOf(const std::vector<int>& values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

class CliOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = temp_.path();
        // White, light grey, dark grey, black under the default thresholds.
        savePicture("four.png", testpics::greyImage(4, {255, 170, 85, 0}));
    }
    fs::path at(const std::string& name) const { return dir_ / name; }
    std::string file(const std::string& name) const { return readFile(at(name)); }
    void savePicture(const std::string& name, const testpics::TestImage& img) const
    {
        const testpics::Bytes png = testpics::pngFile(img);
        std::ofstream(at(name), std::ios::binary) << std::string(png.begin(), png.end());
    }
    void saveText(const std::string& name, const std::string& text) const
    {
        std::ofstream(at(name), std::ios::binary) << text;
    }

    ConverterOutcome run(const std::vector<std::string>& args) const
    {
        return runConverter(DORVI_CONVERT, dir_, args);
    }

    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    TempDir temp_;
    fs::path dir_;
};

TEST_F(CliOptionsTest, BitOrderAndBinaryFormPackTheWorkedExample)
{
    // Codes 0 1 2 3: lsb 0 | 1 << 2 | 2 << 4 | 3 << 6 = 228, msb 3 | 2 << 2 | 1 << 4 = 27.
    const struct {
        std::vector<std::string> args;
        std::string file;
        std::string expected;  // bytes of the binary form, or a line of the include file
        bool binary;
    } cases[] = {
        {{"four.png"}, "four.inc", "/* Y   0 */228, \r\n", false},
        {{"--bit-order", "lsb", "four.png"}, "four.inc", "/* Y   0 */228, \r\n", false},
        {{"--bit-order", "msb", "four.png"}, "four.inc", "/* Y   0 */ 27, \r\n", false},
        {{"--format", "bin", "four.png"}, "four.bin", bytesOf({4, 1, 228}), true},
        {{"--format=bin", "--bit-order=msb", "four.png"}, "four.bin", bytesOf({4, 1, 27}), true},
        {{"--format", "bin", "-o", "x.raw", "--invert", "four.png"}, "x.raw", bytesOf({4, 1, 27}), true},
    };
    for (const auto& c : cases) {
        fs::remove(at(c.file));
        const ConverterOutcome r = run(c.args);
        ASSERT_EQ(r.status, 0) << c.args.front() << r.err;
        EXPECT_EQ(r.err, "");
        if (c.binary) {
            EXPECT_EQ(file(c.file), c.expected) << c.args.front();
        } else {
            EXPECT_THAT(file(c.file), HasSubstr(c.expected)) << c.args.front();
            EXPECT_THAT(file(c.file), HasSubstr("/*\r\n.+oM\r\n*/ \r\n")) << "the drawing stays";
        }
    }
    // The binary form on standard output.
    const ConverterOutcome r = run({"--format", "bin", "-o", "-", "four.png"});
    EXPECT_EQ(r.out, bytesOf({4, 1, 228}));
}

TEST_F(CliOptionsTest, CTypeAndNameGoIntoTheDeclaration)
{
    const struct {
        std::vector<std::string> args;
        const char* declaration;
    } cases[] = {
        {{}, "\r\nconst char four[] = \r\n"},
        {{"--ctype", "const unsigned char"}, "\r\nconst unsigned char four[] = \r\n"},
        {{"--ctype=const uint8_t PROGMEM", "--name", "logo"}, "\r\nconst uint8_t PROGMEM logo[] = \r\n"},
        {{"--name", "my-logo"}, "\r\nconst char my_logo[] = \r\n"},
        {{"--name", "9lives"}, "\r\nconst char pic_9lives[] = \r\n"},
        {{"--name", "a*/ int x; /*"}, "\r\nconst char a___int_x____[] = \r\n"},
        {{"--ctype", "const unsigned char", "--name", "class"}, "\r\nconst unsigned char pic_class[] = \r\n"},
        {{"--name", "new"}, "\r\nconst char pic_new[] = \r\n"},
        {{"--name", "errno"}, "\r\nconst char pic_errno[] = \r\n"},
        {{"--name", "stdout"}, "\r\nconst char pic_stdout[] = \r\n"},
        {{"--name", "NULL"}, "\r\nconst char pic_NULL[] = \r\n"},
        {{"--name", "main"}, "\r\nconst char pic_main[] = \r\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "-", "four.png"});
        const ConverterOutcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.declaration));
    }
}

TEST_F(CliOptionsTest, InvertMirrorsTheLevels)
{
    const ConverterOutcome plain = run({"-p", "-o", "-", "four.png"});
    const ConverterOutcome inverted = run({"-p", "--invert", "-o", "a.inc", "four.png"});
    ASSERT_EQ(inverted.status, 0) << inverted.err;
    EXPECT_THAT(plain.out, HasSubstr(".+oM\n"));
    EXPECT_EQ(inverted.out, "Mo+.\n");
    // Twice is the identity: the inverted file's picture, inverted again.
    ASSERT_EQ(run({"--decode", "a.inc", "-b", "a.bmp"}).status, 0);
    const ConverterOutcome twice = run({"-p", "--invert", "-o", "b.inc", "a.bmp"});
    EXPECT_EQ(twice.out, ".+oM\n");
}

TEST_F(CliOptionsTest, FrameSetsTheFittedSize)
{
    savePicture("wide.png", testpics::greyImage(640, std::vector<int>(640 * 480, 128)));
    const struct {
        std::vector<std::string> frame;
        const char* sizeLine;
    } cases[] = {
        {{"128x160"}, " 128,    96,  /* dx, dy */"},
        {{"64x64"}, "  64,    48,  /* dx, dy */"},
        // 640 = 128 + 2 * 256, 480 = 224 + 256.
        {{"1000x1000", "--size-bytes", "2"}, " 128,   2,   224,   1,  /* dx, dy: low byte, high byte */"},
        {{"100x1"}, "   1,     1,  /* dx, dy */"},
    };
    const std::string window = run({"-o", "-", "wide.png"}).out;
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--frame"};
        args.insert(args.end(), c.frame.begin(), c.frame.end());
        args.insert(args.end(), {"-o", "-", "wide.png"});
        const ConverterOutcome r = run(args);
        ASSERT_EQ(r.status, 0) << c.frame.front() << r.err;
        EXPECT_THAT(r.out, HasSubstr(c.sizeLine)) << c.frame.front();
    }
    EXPECT_EQ(run({"--frame", "128x160", "-o", "-", "wide.png"}).out, window);
}

TEST_F(CliOptionsTest, DitherIsDeterministicAndWorkedOutByHand)
{
    savePicture("mid.png", testpics::greyImage(4, {128, 128, 128, 128}));
    // As worked out in the core's tests: 170, 85, 170, 85 and 170, 85, 170, 170.
    const struct {
        const char* method;
        const char* drawing;
    } cases[] = {{"none", "++++\n"},
                 {"floyd-steinberg", "+o+o\n"},
                 {"atkinson", "+o++\n"},
                 {"bayer4", "o+o+\n"},
                 {"bayer8", "o+o+\n"}};
    for (const auto& c : cases) {
        const ConverterOutcome r = run({"-p", "--dither", c.method, "mid.png"});
        ASSERT_EQ(r.status, 0) << c.method << r.err;
        EXPECT_EQ(r.out, c.drawing) << c.method;
    }

    std::vector<int> ramp;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 100; ++x) ramp.push_back(x * 255 / 99);
    }
    savePicture("ramp.png", testpics::greyImage(100, ramp));
    const std::string plain = run({"-p", "ramp.png"}).out;
    for (const char* method : {"floyd-steinberg", "atkinson", "bayer4", "bayer8"}) {
        const std::string once = run({"-p", "--dither", method, "-j", "1", "ramp.png"}).out;
        EXPECT_NE(once, plain) << method;
        EXPECT_EQ(run({"-p", "--dither", method, "ramp.png"}).out, once) << method;
    }
}

TEST_F(CliOptionsTest, AutoThresholdsPrintsThemAndConvertsWithThem)
{
    std::vector<int> clusters;
    for (int centre : {20, 100, 180, 240}) {
        for (int v : {centre - 2, centre, centre + 2, centre}) clusters.push_back(v);
    }
    savePicture("clusters.png", testpics::greyImage(4, clusters));
    const ConverterOutcome r = run({"--auto-thresholds", "-p", "clusters.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "-t 182,102,22\n");
    EXPECT_EQ(r.out, "MMMM\noooo\n++++\n....\n");
    EXPECT_EQ(file("clusters.inc"), (run({"-t", "182,102,22", "-o", "-", "clusters.png"}).out));

    // With several inputs each line names its input.
    const ConverterOutcome two = run({"--auto-thresholds", "-d", ".", "clusters.png", "four.png"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_THAT(two.err, StartsWith("clusters.png: -t 182,102,22\nfour.png: -t "));
}

TEST_F(CliOptionsTest, DecodeReadsWhatTheOptionsWrite)
{
    savePicture("pic.png",
                testpics::greyImage(5, {0, 60, 120, 180, 240, 240, 180, 120, 60, 0, 30, 90, 150, 210, 250}));
    const std::vector<std::vector<std::string>> writes = {
        {},
        {"--bit-order", "msb"},
        {"--ctype", "const unsigned char", "--name", "x"},
        {"--invert", "--dither", "floyd-steinberg"},
        {"--frame", "3x3", "--dither", "bayer8", "--bit-order", "msb"},
        {"--auto-thresholds", "--ctype", "static const uint8_t"},
    };
    for (const auto& options : writes) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-p", "-o", "pic.inc", "pic.png"});
        const ConverterOutcome written = run(args);
        ASSERT_EQ(written.status, 0) << written.err;
        std::vector<std::string> decode = {"--decode", "pic.inc", "-p"};
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (options[i] == "--bit-order") decode.insert(decode.end(), {"--bit-order", options[i + 1]});
        }
        const ConverterOutcome read = run(decode);
        EXPECT_EQ(read.status, 0) << testing::PrintToString(options) << read.err;
        EXPECT_EQ(read.err, "");
        EXPECT_EQ(read.out, written.out) << testing::PrintToString(options);
    }
}

TEST_F(CliOptionsTest, DecodeTakesAMissingLastPartialByteFromTheDrawing)
{
    // 5 x 3 = 15 pixels need 4 bytes; this writer left out the last, partial one.
    saveText("short.inc",
             "/*  Picture from a.png  */\r\n"
             "const char a[] = \r\n"
             "{ \r\n"
             "   5,     3,  /* dx, dy */\r\n"
             "\r\n"
             "/* Y   0 */\r\n"
             "/* Y   1 */228, \r\n"
             "/* Y   2 */228, 228, \r\n"
             " };\r\n"
             "/*\r\n"
             ".+oM.\r\n"
             "+oM.+\r\n"
             "oM.+o\r\n"
             "*/ \r\n"
             "\r\n");
    const ConverterOutcome r = run({"--decode", "short.inc", "-p", "-b", "short.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ".+oM.\n+oM.+\noM.+o\n");
    EXPECT_EQ(r.err,
              "dorvi-convert: short.inc: the last data byte is missing; its 3 pixels are taken from the "
              "drawing.\n");
    EXPECT_TRUE(fs::exists(at("short.bmp")));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

PRINT_CASE_BY_NAME(UsageCase);

class CliOptionsUsage : public CliOptionsTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CliOptionsUsage, NamesTheOptionAndWritesNothing)
{
    saveText("a.inc", "not read");
    const std::set<std::string> before = files();
    const ConverterOutcome r = run(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dorvi-convert: " + GetParam().err + "\n" + kHint);
    EXPECT_EQ(files(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliOptionsUsage,
    ::testing::Values(
        UsageCase{"UnknownMethod",
                  {"--dither", "floyd", "four.png"},
                  "--dither: \"floyd\" is no method of none, floyd-steinberg, atkinson, bayer4, bayer8."},
        UsageCase{"FrameZero",
                  {"--frame", "0x160", "four.png"},
                  "--frame: \"0x160\" is no frame WxH with sides 1..4096."},
        UsageCase{"FrameTooWide",
                  {"--frame=4097x1", "four.png"},
                  "--frame: \"4097x1\" is no frame WxH with sides 1..4096."},
        UsageCase{"FrameOneSide",
                  {"--frame", "128", "four.png"},
                  "--frame: \"128\" is no frame WxH with sides 1..4096."},
        UsageCase{"FrameNotNumbers",
                  {"--frame", "128x", "four.png"},
                  "--frame: \"128x\" is no frame WxH with sides 1..4096."},
        UsageCase{
            "BitOrder", {"--bit-order", "big", "four.png"}, "--bit-order: \"big\" is neither lsb nor msb."},
        UsageCase{"Format", {"--format", "h", "four.png"}, "--format: \"h\" is none of c, bin, png."},
        UsageCase{"CTypeEmpty",
                  {"--ctype", "", "four.png"},
                  "--ctype: \"\" is no C type made of words (letters, digits, _) and blanks."},
        UsageCase{"CTypeBreaksOut",
                  {"--ctype", "char x; char", "four.png"},
                  "--ctype: \"char x; char\" is no C type made of words (letters, digits, _) and blanks."},
        UsageCase{"CTypeComment",
                  {"--ctype", "char /*", "four.png"},
                  "--ctype: \"char /*\" is no C type made of words (letters, digits, _) and blanks."},
        UsageCase{"CTypePointer",
                  {"--ctype", "const char *", "four.png"},
                  "--ctype: \"const char *\" is no C type made of words (letters, digits, _) and blanks."},
        UsageCase{
            "CTypeNewline",
            {"--ctype", "char\n#define x", "four.png"},
            "--ctype: \"char\\n#define x\" is no C type made of words (letters, digits, _) and blanks."},
        UsageCase{"BinarySideAbove255",
                  {"--format", "bin", "--frame", "256x160", "four.png"},
                  "--format bin holds sides up to 255, --frame 256x160 allows more."},
        UsageCase{"BinaryWithCType",
                  {"--format", "bin", "--ctype", "const char", "four.png"},
                  "--ctype and --name are for --format c only."},
        UsageCase{"ThresholdsTwice",
                  {"-t", "1,2,3", "--auto-thresholds", "four.png"},
                  "-t and --auto-thresholds cannot be used together."},
        UsageCase{"BmpAndDrawingOnStandardOutput",
                  {"-b", "/dev/stdout", "-p", "four.png"},
                  "-b and -p would both write to standard output."},
        UsageCase{"NameForSeveral",
                  {"--name", "x", "-d", ".", "four.png", "a.inc"},
                  "--name takes one input only."},
        UsageCase{"DecodeWithDither",
                  {"--decode", "a.inc", "--dither", "bayer4"},
                  "--decode takes only -p, -b, -j and the layout options: --bit-order, --codes, --bpp, "
                  "--planes, --row-align, --scan, --size-bytes and --preset."},
        UsageCase{"InvertTakesNoValue", {"--invert=yes", "four.png"}, "--invert takes no value."},
        UsageCase{"OutputEmpty", {"-o", "", "four.png"}, "-o: \"\" is no file name."},
        UsageCase{"OutputEmptyAfterEquals", {"--output=", "four.png"}, "-o: \"\" is no file name."},
        UsageCase{"OutputDirEmpty", {"-d", "", "four.png"}, "-d: \"\" is no folder name."},
        UsageCase{"BmpEmpty", {"four.png", "--bmp="}, "-b: \"\" is no file name."},
        UsageCase{"DecodeEmpty", {"--decode", ""}, "--decode: \"\" is no file name."},
        UsageCase{"InputEmpty", {"-d", ".", "four.png", ""}, "\"\" is no input file name."},
        UsageCase{"EntryWithoutAnIconFile",
                  {"-e", "0", "-d", ".", "four.png", "a.inc"},
                  "-e: no input is an icon file (a name ending in .ico), so there is no entry to pick."}),
    caseName);

}  // namespace
