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

// Ends the standard error of a refused command line; CliOptionsUsage compares the whole text, so a
// change to the program's hint has to be made here too.
const std::string kHint = "Try 'dorvi-convert --help' for more information.\n";

// Makes the expected content of a binary file from numbers 0..255. The cast turns 228 into the
// single byte 0xE4, and a 0 is appended like any other byte, where a plain C string would end at
// it.
std::string bytesOf(const std::vector<int>& values)
{
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// Gives a test a TempDir of its own holding four.png, a 4 x 1 picture with one pixel of each
// level, and runs the real program on it. GoogleTest builds a new fixture object for each test, so
// SetUp runs again each time and a test may overwrite its files without regard to the others.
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
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the converter opens it. Binary mode keeps PNG bytes that look like line ends
        // unchanged on every platform.
        std::ofstream(at(name), std::ios::binary) << std::string(png.begin(), png.end());
    }
    void saveText(const std::string& name, const std::string& text) const
    {
        std::ofstream(at(name), std::ios::binary) << text;
    }

    // Runs DORVI_CONVERT with dir_ as its folder, which is why the tests can pass bare names such
    // as "four.png" and look up the results with file(). The outcome carries the exit status and
    // the text of both output streams.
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

// Each row runs the program once and checks one output. Binary results are compared whole: 4 and 1
// are the width and the height, one byte each, and one data byte follows for the four pixels.
// Include files are searched for the line of row 0, where a number is padded to three places,
// hence the blank before 27.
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
        // Three rows write four.inc and two write four.bin. Without the removal, a run that wrote
        // nothing could pass on the file of the row before, as the first two expect the same text.
        // Removing a file that is not there is no error.
        fs::remove(at(c.file));
        const ConverterOutcome r = run(c.args);
        ASSERT_EQ(r.status, 0) << c.args.front() << r.err;
        EXPECT_EQ(r.err, "");
        // The --invert case reaches 27 by another road than msb does: the codes become 3 2 1 0,
        // and lsb packs them as 3 | 2 << 2 | 1 << 4 | 0 << 6 = 27.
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
    // With -o - standard output holds the include file and the -p drawing together. The include
    // file ends its lines with \r\n, so the search for .+oM with a bare \n finds the drawing of
    // -p. The second run writes a.inc to disk, which leaves the drawing alone in its output and
    // allows an exact comparison.
    const ConverterOutcome plain = run({"-p", "-o", "-", "four.png"});
    const ConverterOutcome inverted = run({"-p", "--invert", "-o", "a.inc", "four.png"});
    ASSERT_EQ(inverted.status, 0) << inverted.err;
    EXPECT_THAT(plain.out, HasSubstr(".+oM\n"));
    EXPECT_EQ(inverted.out, "Mo+.\n");
    // Twice is the identity: the inverted file's picture, inverted again.
    ASSERT_EQ(run({"--decode", "a.inc", "-b", "a.bmp"}).status, 0);
    // a.bmp shows the levels of a.inc as greys, and reading it must give the same four levels back
    // before --invert mirrors them; a grey on the wrong side of a threshold would show up here
    // too.
    const ConverterOutcome twice = run({"-p", "--invert", "-o", "b.inc", "a.bmp"});
    EXPECT_EQ(twice.out, ".+oM\n");
}

// The picture is 4:3 and keeps its shape, so the tighter side of the frame decides: 128 x 160
// gives 128 * 480 / 640 = 96 rows, and 100 x 1 leaves one row of 640 / 480 pixels, cut to 1. In
// 1000 x 1000 the picture already fits and stays 640 x 480, so a frame does not enlarge it.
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
    // Equality of the whole text pins 128x160 as the default frame.
    EXPECT_EQ(run({"--frame", "128x160", "-o", "-", "wide.png"}).out, window);
}

TEST_F(CliOptionsTest, DitherIsDeterministicAndWorkedOutByHand)
{
    // 128 lies between the greys 85 and 170 and just above the threshold 127, so plain
    // thresholding makes it light grey in all four places. Floyd-Steinberg hands 7/16 of the error
    // to the right: 128 becomes 170, error -42, so the next pixel counts as about 110 and becomes
    // 85, error 25, which lifts the third to about 139 and back to 170.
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
        // The same picture is dithered with -j 1 and with the default -j, and the drawings must
        // agree, so splitting the work may not change the result. Comparing with the undithered
        // drawing first makes sure that --dither had an effect; otherwise an ignored option would
        // pass.
        const std::string once = run({"-p", "--dither", method, "-j", "1", "ramp.png"}).out;
        EXPECT_NE(once, plain) << method;
        EXPECT_EQ(run({"-p", "--dither", method, "ramp.png"}).out, once) << method;
    }
}

TEST_F(CliOptionsTest, AutoThresholdsPrintsThemAndConvertsWithThem)
{
    // One row for each centre, dark to light: 18 20 22 20, then 98 100 102 100, and so on. The
    // expected thresholds are the highest values of the three darker groups, 22, 102 and 182. A
    // pixel has to be above a threshold to take the lighter level, so 22 itself stays black.
    std::vector<int> clusters;
    for (int centre : {20, 100, 180, 240}) {
        for (int v : {centre - 2, centre, centre + 2, centre}) clusters.push_back(v);
    }
    savePicture("clusters.png", testpics::greyImage(4, clusters));
    const ConverterOutcome r = run({"--auto-thresholds", "-p", "clusters.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard error holds the thresholds as a ready -t option and nothing else. The check of
    // clusters.inc feeds them back: converting with that -t must give the same include file, byte
    // for byte.
    EXPECT_EQ(r.err, "-t 182,102,22\n");
    EXPECT_EQ(r.out, "MMMM\noooo\n++++\n....\n");
    EXPECT_EQ(file("clusters.inc"), (run({"-t", "182,102,22", "-o", "-", "clusters.png"}).out));

    // With several inputs each line names its input.
    const ConverterOutcome two = run({"--auto-thresholds", "-d", ".", "clusters.png", "four.png"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_THAT(two.err, StartsWith("clusters.png: -t 182,102,22\nfour.png: -t "));
}

// The pixel bytes of a one-row BMP file: blue, green, red for each pixel.
std::vector<int> bmpRow(const std::string& bmp, int width)
{
    // Pixel data start at 54, behind BMP's file header of 14 bytes and info header of 40. One row
    // keeps this simple, since a BMP normally stores its rows from the bottom up. The unsigned
    // cast keeps 255 from turning into -1, and at() throws on a file that is too short.
    std::vector<int> row;
    for (int i = 0; i < 3 * width; ++i) row.push_back(static_cast<unsigned char>(bmp.at(54 + i)));
    return row;
}

TEST_F(CliOptionsTest, TheToneOptionsReachTheResultAndThePanelsGreysTheBmp)
{
    // 200, 150, 60 under the default thresholds 191,127,63: white, light,
    // black; under the midpoints of 255,192,128,0 (223,160,64): light, dark,
    // black, shown in those greys.
    savePicture("tones.png", testpics::greyImage(4, {255, 200, 150, 60}));
    const ConverterOutcome plain = run({"-p", "-b", "plain.bmp", "tones.png"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "..+M\n");
    EXPECT_EQ(bmpRow(file("plain.bmp"), 4),
              (std::vector<int>{255, 255, 255, 255, 255, 255, 170, 170, 170, 0, 0, 0}));
    // The first run left tones.inc with ..+M; this one replaces it with .+oM, one pixel of each
    // level, which the comparison and the decoding further down rely on. The runs between write to
    // standard output or /dev/null and so leave it alone. The midpoints are cut to whole numbers:
    // (255 + 192) / 2 = 223.5 gives 223.
    const ConverterOutcome panel = run({"--greys", "255,192,128,0", "-p", "-b", "panel.bmp", "tones.png"});
    ASSERT_EQ(panel.status, 0) << panel.err;
    EXPECT_EQ(panel.out, ".+oM\n");
    EXPECT_EQ(bmpRow(file("panel.bmp"), 4),
              (std::vector<int>{255, 255, 255, 192, 192, 192, 128, 128, 128, 0, 0, 0}));
    // The include file holds the level codes as ever.
    EXPECT_EQ(file("tones.inc"), run({"-t", "223,160,64", "-o", "-", "tones.png"}).out);
    // -t still decides over the greys' midpoints.
    EXPECT_EQ(run({"--greys", "255,192,128,0", "-t", "191,127,63", "-p", "-o", "/dev/null", "tones.png"}).out,
              "..+M\n");
    // --decode shows an include file in the panel's greys too.
    ASSERT_EQ(run({"--decode", "tones.inc", "--greys", "250,200,100,10", "-b", "back.bmp"}).status, 0);
    // These greys differ from the 255,192,128,0 the file was made with, so they can come from the
    // option alone, not from the file.
    EXPECT_EQ(bmpRow(file("back.bmp"), 4),
              (std::vector<int>{250, 250, 250, 200, 200, 200, 100, 100, 100, 10, 10, 10}));

    // --level 0,40 spreads 10, 20, 30, 40 over the whole range before the
    // thresholds choose (64, 128, 191, 255), and --auto-thresholds sees that.
    savePicture("dim.png", testpics::greyImage(4, {10, 20, 30, 40}));
    // (64 is above 63, 191 not above 191).
    EXPECT_EQ(run({"--level", "0,40", "-p", "-o", "/dev/null", "dim.png"}).out, "o++.\n");
    const ConverterOutcome chosen =
        run({"--level", "0,40", "--auto-thresholds", "-o", "/dev/null", "dim.png"});
    // The thresholds come out as the stretched values 191, 128 and 64, not as the picture's own
    // 30, 20 and 10: 10 * 255 / 40 = 63.75 rounds to 64.
    EXPECT_EQ(chosen.err, "-t 191,128,64\n");
    // Full negative contrast brings the four pixels to one level, light grey, so they end up above
    // 127 and not above 191.
    EXPECT_EQ(run({"--contrast", "-100", "-p", "-o", "/dev/null", "dim.png"}).out, "++++\n");
}

// Writes an include file with some options, decodes it and compares the two drawings. Dithering,
// inversion and shrinking are over before the levels are drawn and packed, so the decoded drawing
// must show their effect without being told about them.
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
            // Of these options --decode takes --bit-order and refuses the likes of --dither and
            // --frame, so that one alone is handed on. options[i + 1] exists because --bit-order
            // is followed by its value in each list that has it.
            if (options[i] == "--bit-order") decode.insert(decode.end(), {"--bit-order", options[i + 1]});
        }
        const ConverterOutcome read = run(decode);
        EXPECT_EQ(read.status, 0) << testing::PrintToString(options) << read.err;
        EXPECT_EQ(read.err, "");
        EXPECT_EQ(read.out, written.out) << testing::PrintToString(options);
    }
}

// A byte a pixel holds the most data bytes of any layout: 2900 x 2900 writes
// 50.5 MB, above the 40 MiB that served the window's layout alone.
TEST_F(CliOptionsTest, DecodeReadsTheLargeFilesOfEveryLayout)
{
    savePicture("big.png", testpics::greyImage(2900, std::vector<int>(2900 * 2900, 128)));
    // Without --frame the picture would shrink to the default 128 x 160, and without --size-bytes
    // 2 a side of 2900 would be refused. At 8 bits a pixel there are 2900 * 2900 = 8,410,000 data
    // bytes, and about six characters of text for each, its place in the drawing included, make
    // the 50.5 MB.
    ASSERT_EQ(
        run({"--frame", "2900x2900", "--size-bytes", "2", "--bpp", "8", "-o", "big.inc", "big.png"}).status,
        0);
    EXPECT_GT(fs::file_size(at("big.inc")), std::uintmax_t{40} << 20);
    const ConverterOutcome read = run({"--decode", "big.inc"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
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
    // The three bytes hold the codes of the first 12 pixels; pixels 12 to 14, the last three of
    // row 2, come from the drawing's .+o. Standard output has the full picture, the notice goes to
    // standard error, and the status stays 0, so a script sees a success.
    const ConverterOutcome r = run({"--decode", "short.inc", "-p", "-b", "short.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ".+oM.\n+oM.+\noM.+o\n");
    EXPECT_EQ(r.err,
              "dorvi-convert: short.inc: the last data byte is missing; its 3 pixels are taken from the "
              "drawing.\n");
    EXPECT_TRUE(fs::exists(at("short.bmp")));
}

// The worked picture of the layouts: 5 x 3, every level in every row and
// column, the codes 0 1 2 3 0 / 1 2 3 0 1 / 2 3 0 1 2.
constexpr const char* kWorkedDrawing = ".+oM.\n+oM.+\noM.+o\n";

// The four greys repeat through all 15 pixels without regard to the rows. A row of five is one
// longer than the cycle, so each row starts one level later than the row above. With the plain
// codes pixel (x, y) therefore holds (x + y) % 4, for example 5 % 4 = 1 at (3, 2), which helps
// when working out expected bytes.
testpics::TestImage workedPicture()
{
    return testpics::greyImage(5, {255, 170, 85, 0, 255, 170, 85, 0, 255, 170, 85, 0, 255, 170, 85});
}

struct LayoutCase {
    // Becomes the test's name through caseName, so it must be unique in its list and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Used to write the files and again to decode them, so an option that --decode refuses does
    // not belong here.
    std::vector<std::string> args;
    std::vector<int> bin;    // the binary form: size bytes, then the data, worked by hand
    std::string layoutLine;  // line 2 of the include file; empty for the window's layout
};

PRINT_CASE_BY_NAME(LayoutCase);

// Deriving from CliOptionsTest keeps its helpers and SetUp, while WithParamInterface adds
// GetParam(). The plain TEST_F tests stay on the base class, as they have no parameter.
class CliLayouts : public CliOptionsTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CliLayouts, WritesTheWorkedBytesAndDecodesThemBack)
{
    const LayoutCase& c = GetParam();
    savePicture("pic.png", workedPicture());
    const auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), tail.begin(), tail.end());
        return args;
    };
    const ConverterOutcome bin = run(with({"--format", "bin", "-o", "-", "pic.png"}));
    ASSERT_EQ(bin.status, 0) << bin.err;
    EXPECT_EQ(bin.out, bytesOf(c.bin));

    ASSERT_EQ(run(with({"-o", "pic.inc", "pic.png"})).status, 0);
    const std::string text = file("pic.inc");
    const std::size_t secondLine = text.find("\r\n") + 2;
    const std::string line2 = text.substr(secondLine, text.find("\r\n", secondLine) - secondLine);
    EXPECT_EQ(line2, c.layoutLine.empty() ? "const char pic[] = " : c.layoutLine);
    // Read back by its own layout line, and with the options that wrote it.
    for (const std::vector<std::string>& decode :
         {std::vector<std::string>{"--decode", "pic.inc", "-p"}, with({"--decode", "pic.inc", "-p"})}) {
        // The first pass gives no layout options, so the layout has to come from the file's own
        // line, or from the defaults when it has none. The second repeats the writing options,
        // which must agree with that line. An empty standard error also means that white codes in
        // the unused positions, as in the 178 of Codes, drew no complaint.
        const ConverterOutcome read = run(decode);
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.err, "");
        EXPECT_EQ(read.out, kWorkedDrawing);
    }
}

// The numbers start with the width 5 and the height 3; the data follow. In Rows32BitAligned a row
// of 5 * 2 = 10 bits is filled up to 32, so two more 0 bytes follow its first two. In Planes the
// code is split: light grey's 1 sets a bit in the first plane, dark grey's 2 in the second,
// black's 3 in both, and the second plane starts on a new byte, so 15 pixels take 2 + 2 bytes.
// Unused positions hold white's code, which is 0 unless --codes changes it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CliLayouts,
    ::testing::Values(
        // Four codes a byte from bit 0: 0 | 1 << 2 | 2 << 4 | 3 << 6 = 228; the last three pixels 36.
        LayoutCase{"Window", {}, {5, 3, 228, 228, 228, 36}, ""},
        // Codes 2 0 3 1: 2 | 0 | 3 << 4 | 1 << 6 = 114; the last three pixels 2 | 0 | 48 and
        // white's 2 in the unused position, 2 << 6: 178.
        LayoutCase{"Codes",
                   {"--codes", "2,0,3,1"},
                   {5, 3, 114, 114, 114, 178},
                   "/* 2 bpp, lsb first, rows run on, codes W2 L0 D3 B1 */"},
        // Row 0 is 0 1 2 3 | 0: 228, 0; row 1 1 2 3 0 | 1: 57, 1; row 2 2 3 0 1 | 2: 78, 2.
        LayoutCase{"RowsByteAligned",
                   {"--row-align", "8"},
                   {5, 3, 228, 0, 57, 1, 78, 2},
                   "/* 2 bpp, lsb first, rows byte-aligned, codes W0 L1 D2 B3 */"},
        LayoutCase{"Rows32BitAligned",
                   {"--row-align", "32"},
                   {5, 3, 228, 0, 0, 0, 57, 1, 0, 0, 78, 2, 0, 0},
                   "/* 2 bpp, lsb first, rows 32-bit-aligned, codes W0 L1 D2 B3 */"},
        // msb: 0 << 6 | 1 << 4 | 2 << 2 | 3 = 27, 0; 108, 64 (1 << 6); 177, 128 (2 << 6).
        LayoutCase{"MsbRowsByteAligned",
                   {"--bit-order", "msb", "--row-align", "8"},
                   {5, 3, 27, 0, 108, 64, 177, 128},
                   "/* 2 bpp, msb first, rows byte-aligned, codes W0 L1 D2 B3 */"},
        // Low bits 010101010101010: 170 and 42 from bit 0; high bits 001100110011001: 204, 76.
        LayoutCase{"Planes",
                   {"--planes", "2"},
                   {5, 3, 170, 42, 204, 76},
                   "/* 2 planes of 1 bpp, lsb first, rows run on, codes W0 L1 D2 B3 */"},
        // Low bits 01010 / 10101 / 01010 from bit 7: 80, 168, 80; high 00110 / 01100 / 11001: 48, 96, 200.
        LayoutCase{"PlanesMsbRowsByteAligned",
                   {"--planes", "2", "--bit-order", "msb", "--row-align", "8"},
                   {5, 3, 80, 168, 80, 48, 96, 200},
                   "/* 2 planes of 1 bpp, msb first, rows byte-aligned, codes W0 L1 D2 B3 */"},
        // Nibbles 0 5 10 15: (0, 5) = 0 | 5 << 4 = 80, (10, 15) = 250, ..., the last pixel 10.
        LayoutCase{"Nibbles",
                   {"--bpp", "4"},
                   {5, 3, 80, 250, 80, 250, 80, 250, 80, 10},
                   "/* 4 bpp, lsb first, rows run on, codes W0 L5 D10 B15 */"},
        // Codes 3 2 1 0 widened to 15 10 5 0: (15, 10) = 175, (5, 0) = 5, ..., the last pixel 5 with
        // white's 15 in the high nibble: 245.
        LayoutCase{"NibblesWidenedFromCodes",
                   {"--bpp", "4", "--codes", "3,2,1,0"},
                   {5, 3, 175, 5, 175, 5, 175, 5, 175, 245},
                   "/* 4 bpp, lsb first, rows run on, codes W15 L10 D5 B0 */"},
        // High nibble first, each row's last low nibble white's 15: 15 10 5 0 15 = 0xFA 0x50 0xFF;
        // 10 5 0 15 10 = 0xA5 0x0F 0xAF; 5 0 15 10 5 = 0x50 0xFA 0x5F.
        LayoutCase{"NibblesMsbRowsByteAligned",
                   {"--bpp", "4", "--bit-order", "msb", "--row-align", "8", "--codes", "15,10,5,0"},
                   {5, 3, 250, 80, 255, 165, 15, 175, 80, 250, 95},
                   "/* 4 bpp, msb first, rows byte-aligned, codes W15 L10 D5 B0 */"},
        LayoutCase{"Bytes",
                   {"--bpp", "8"},
                   {5, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2},
                   "/* 8 bpp, lsb first, rows run on, codes W0 L1 D2 B3 */"},
        LayoutCase{"BytesOfGivenValues",
                   {"--bpp", "8", "--codes", "255,170,85,0"},
                   {5, 3, 255, 170, 85, 0, 255, 170, 85, 0, 255, 170, 85, 0, 255, 170, 85},
                   "/* 8 bpp, lsb first, rows run on, codes W255 L170 D85 B0 */"},
        // Columns 0 1 2 | 1 2 3 | 2 3 0 | 3 0 1 | 0 1 2 run on: 0 | 1 << 2 | 2 << 4 | 1 << 6 = 100, 238,
        // 76, 36.
        LayoutCase{"Columns",
                   {"--scan", "columns"},
                   {5, 3, 100, 238, 76, 36},
                   "/* 2 bpp, lsb first, columns run on, codes W0 L1 D2 B3 */"},
        // A byte a column: 0 1 2 = 36, 1 2 3 = 57, 2 3 0 = 14, 3 0 1 = 19, 0 1 2 = 36.
        LayoutCase{"ColumnsByteAligned",
                   {"--scan", "columns", "--row-align", "8"},
                   {5, 3, 36, 57, 14, 19, 36},
                   "/* 2 bpp, lsb first, columns byte-aligned, codes W0 L1 D2 B3 */"},
        // One page of four rows, the top pixel in bits 0-1: the columns' bytes above.
        LayoutCase{"Pages",
                   {"--scan", "pages"},
                   {5, 3, 36, 57, 14, 19, 36},
                   "/* 2 bpp, lsb first, pages of vertical bytes, codes W0 L1 D2 B3 */"},
        // The top pixel in bits 7-6: 0 1 2 = 16 + 8 = 24, 108, 176, 196, 24.
        LayoutCase{"PagesMsb",
                   {"--scan", "pages", "--bit-order", "msb"},
                   {5, 3, 24, 108, 176, 196, 24},
                   "/* 2 bpp, msb first, pages of vertical bytes, codes W0 L1 D2 B3 */"},
        // Pages of two rows: rows 0 and 1 as (0, 5) = 80, (5, 10) = 165, (10, 15) = 250, (15, 0) = 15,
        // 80; row 2 alone in the low nibbles: 10, 15, 0, 5, 10.
        LayoutCase{"PagesOfNibbles",
                   {"--scan", "pages", "--bpp", "4"},
                   {5, 3, 80, 165, 250, 15, 80, 10, 15, 0, 5, 10},
                   "/* 4 bpp, lsb first, pages of vertical bytes, codes W0 L5 D10 B15 */"},
        // Pages of eight 1-bit rows: low bits 010, 101, 010, 101, 010 (top first from bit 0) = 2, 5, ...;
        // high bits 001, 011, 110, 100, 001 = 4, 6, 3, 1, 4.
        LayoutCase{"PagesOfPlanes",
                   {"--scan", "pages", "--planes", "2"},
                   {5, 3, 2, 5, 2, 5, 2, 4, 6, 3, 1, 4},
                   "/* 2 planes of 1 bpp, lsb first, pages of vertical bytes, codes W0 L1 D2 B3 */"},
        LayoutCase{"SixteenBitSizes",
                   {"--size-bytes", "2"},
                   {5, 0, 3, 0, 228, 228, 228, 36},
                   "/* 2 bpp, lsb first, rows run on, codes W0 L1 D2 B3, 16-bit sizes */"}),
    caseName);

struct PresetCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> bin;  // the binary form of the worked picture, by the layout of the README's row
};

PRINT_CASE_BY_NAME(PresetCase);

class CliPresets : public CliOptionsTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(CliPresets, WriteTheLayoutOfTheirRow)
{
    const PresetCase& c = GetParam();
    savePicture("pic.png", workedPicture());
    // The case's options go first so that the ones added here, coming later, win over what the
    // preset sets.
    std::vector<std::string> args = c.args;
    // The worked picture alone, not on the panel's canvas.
    args.insert(args.end(), {"--canvas", "none", "--format", "bin", "-o", "-", "pic.png"});
    const ConverterOutcome r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bytesOf(c.bin));
}

// ssd1327 and ssd1322 give the same data here and differ in the size field: 5 3 against 5 0 3 0.
// The plane presets differ in white's code: with 3 a row's three unused bits are ones in both
// planes, with 0 they stay 0, so the first data byte of epd_4gray_planes_ssd1677 is 01010000 = 80.
// In ssd1327_then_lsb row 1 is 10 5 0 15 10, packed as 10 + 5 * 16 = 90, 0 + 15 * 16 = 240, and 10
// with white's 15 above it = 250.
INSTANTIATE_TEST_SUITE_P(
    Presets, CliPresets,
    ::testing::Values(
        // 2 bpp, msb, rows byte-aligned, W3 L2 D1 B0, 16-bit sizes, the three unused positions of
        // each row white's 3: codes 3 2 1 0 | 3 3 3 3 = 228, 255; 2 1 0 3 | 2 3 3 3 = 147, 191;
        // 1 0 3 2 | 1 3 3 3 = 78, 127.
        PresetCase{"epd_2bit", {"--preset", "epd-2bit"}, {5, 0, 3, 0, 228, 255, 147, 191, 78, 127}},
        // As epd-2bit with rows of whole 8-pixel groups (16 bits), which five pixels fill as bytes do.
        PresetCase{"gxepd2_4g", {"--preset", "gxepd2-4g"}, {5, 0, 3, 0, 228, 255, 147, 191, 78, 127}},
        // A byte a pixel, the nibble values 15 10 5 0 in row order.
        PresetCase{"ssd1327_gfx",
                   {"--preset", "ssd1327-gfx"},
                   {5, 3, 15, 10, 5, 0, 15, 10, 5, 0, 15, 10, 5, 0, 15, 10, 5}},
        // Two planes, msb, rows byte-aligned, W3 L1 D2 B0: codes 3 1 2 0 3 / 1 2 0 3 1 / 2 0 3 1 2,
        // then white's 3, a 1 in both planes, for the three unused bits of each row; low bits
        // 11001111 10011111 00110111 = 207, 159, 55; high bits 10101111 01010111 10101111 = 175, 87, 175.
        PresetCase{
            "epd_4gray_planes", {"--preset", "epd-4gray-planes"}, {5, 0, 3, 0, 207, 159, 55, 175, 87, 175}},
        // Two planes, msb, rows byte-aligned, W0 L1 D2 B3.
        PresetCase{"epd_4gray_planes_ssd1677",
                   {"--preset", "epd-4gray-planes-ssd1677"},
                   {5, 0, 3, 0, 80, 168, 80, 48, 96, 200}},
        // 4 bpp, high nibble first, rows byte-aligned, W15 L10 D5 B0, one size byte; each row's last
        // low nibble white's 15.
        PresetCase{"ssd1327", {"--preset", "ssd1327"}, {5, 3, 250, 80, 255, 165, 15, 175, 80, 250, 95}},
        PresetCase{"ssd1322", {"--preset", "ssd1322"}, {5, 0, 3, 0, 250, 80, 255, 165, 15, 175, 80, 250, 95}},
        // 2 bpp pages, the top pixel in bits 0-1, W0 L1 D2 B3.
        PresetCase{"uc1610", {"--preset", "uc1610"}, {5, 3, 36, 57, 14, 19, 36}},
        // An option after a preset overrides it: low nibble first, 15 10 5 0 15 = 175, 5, 255 (white
        // in the high nibble); ...
        PresetCase{"ssd1327_then_lsb",
                   {"--preset", "ssd1327", "--bit-order", "lsb"},
                   {5, 3, 175, 5, 255, 90, 240, 250, 5, 175, 245}},
        // ... and a preset overrides the options before it.
        PresetCase{"bpp8_then_uc1610", {"--bpp", "8", "--preset", "uc1610"}, {5, 3, 36, 57, 14, 19, 36}}),
    caseName);

TEST_F(CliOptionsTest, PresetsSetTheFrameThePngAndTheDecodedLayout)
{
    savePicture("pic.png", workedPicture());
    // The 2-bit PNG service: grey values 3 (white) to 0 (black), as libpng reads them.
    ASSERT_EQ(run({"--preset", "png-2bit", "--canvas", "none", "-o", "pic2.png", "pic.png"}).status, 0);
    const std::string png = file("pic2.png");
    // The file is unpacked by the test support's own reader, not by the program, and judged by its
    // depth, colour type and sample values. Colour type 0 is PNG's plain grey.
    const testpics::PngSamples samples =
        testpics::readPngSamples(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    EXPECT_EQ(samples.bitDepth, 2);
    EXPECT_EQ(samples.colourType, 0);
    EXPECT_EQ(samples.rows,
              (std::vector<std::vector<std::uint8_t>>{{3, 2, 1, 0, 3}, {2, 1, 0, 3, 2}, {1, 0, 3, 2, 1}}));

    // 640 x 480 fits the SSD1322's 256 x 64 as 85 x 64, in 16-bit sizes.
    savePicture("wide.png", testpics::greyImage(640, std::vector<int>(640 * 480, 128)));
    // The height limits the size: 640 * 64 / 480 = 85.33, cut to 85. --canvas none leaves the
    // fitted picture bare; on the preset's canvas the sizes would read 256 and 64.
    EXPECT_THAT(run({"--preset", "ssd1322", "--canvas", "none", "-o", "-", "wide.png"}).out,
                HasSubstr("\r\n  85,   0,    64,   0,  /* dx, dy: low byte, high byte */\r\n"));

    // --decode with a preset checks that the file holds its layout.
    ASSERT_EQ(run({"--preset", "epd-2bit", "--canvas", "none", "-o", "e.inc", "pic.png"}).status, 0);
    EXPECT_EQ(run({"--decode", "e.inc", "--preset", "epd-2bit", "-p"}).out, kWorkedDrawing);
    // Status 1 marks a file that does not fit the request, unlike the 2 of a wrong command line.
    // The message gives both layouts in the words of the layout line, the file's first and then
    // the preset's.
    const ConverterOutcome other = run({"--decode", "e.inc", "--preset", "uc1610"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(
        other.err,
        "dorvi-convert: e.inc: line 2: the file holds 2 bpp, msb first, rows byte-aligned, codes W3 L2 D1 "
        "B0, 16-bit sizes, not 2 bpp, lsb first, pages of vertical bytes, codes W0 L1 D2 B3.\n");

    const ConverterOutcome list = run({"--preset", "list"});
    EXPECT_EQ(list.status, 0);
    // The \n put in front of the list lets its first name match as well. With the blank behind the
    // name, a match has to be a whole word at the start of a line: "ssd1327" is not satisfied by
    // the line of "ssd1327-gfx".
    for (const char* name : {"epd-2bit", "gxepd2-4g", "epd-4gray-planes", "epd-4gray-planes-ssd1677",
                             "ssd1327", "ssd1327-gfx", "ssd1322", "uc1610", "png-2bit"})
        EXPECT_THAT("\n" + list.out, HasSubstr(std::string("\n") + name + " ")) << name;
}

// A 5 x 3 black picture on an 8 x 4 canvas, by anchor and offset, as the
// drawing shows it; and the turns of a 3 x 2 picture.
TEST_F(CliOptionsTest, CanvasPlacesAndTurnsThePicture)
{
    savePicture("black.png", testpics::greyImage(5, std::vector<int>(15, 0)));
    struct Case {
        std::vector<std::string> args;
        const char* drawing;
    };
    // The canvas leaves 8 - 5 = 3 columns and 4 - 3 = 1 row to spare. Centred, 3 / 2 = 1 column
    // goes to the left and 1 / 2 = 0 rows go above, so the default looks the same as top. An
    // offset of -2,-1 pushes two columns and one row off the canvas; they are cut, and 3 x 2
    // pixels remain. Under --invert the black picture turns white and the white background black.
    for (const Case& c : std::vector<Case>{
             {{"--canvas", "8x4"}, ".MMMMM..\n.MMMMM..\n.MMMMM..\n........\n"},
             {{"--canvas", "8x4", "--place", "top-left"}, "MMMMM...\nMMMMM...\nMMMMM...\n........\n"},
             {{"--canvas", "8x4", "--place", "top"}, ".MMMMM..\n.MMMMM..\n.MMMMM..\n........\n"},
             {{"--canvas", "8x4", "--place", "top-right"}, "...MMMMM\n...MMMMM\n...MMMMM\n........\n"},
             {{"--canvas", "8x4", "--place", "left"}, "MMMMM...\nMMMMM...\nMMMMM...\n........\n"},
             {{"--canvas", "8x4", "--place", "right"}, "...MMMMM\n...MMMMM\n...MMMMM\n........\n"},
             {{"--canvas", "8x4", "--place", "bottom-left"}, "........\nMMMMM...\nMMMMM...\nMMMMM...\n"},
             {{"--canvas", "8x4", "--place", "bottom"}, "........\n.MMMMM..\n.MMMMM..\n.MMMMM..\n"},
             {{"--canvas", "8x4", "--place", "bottom-right"}, "........\n...MMMMM\n...MMMMM\n...MMMMM\n"},
             {{"--canvas", "8x4", "--offset", "-2,-1"}, "MMM.....\nMMM.....\n........\n........\n"},
             {{"--canvas", "8x4", "--background", "dark"}, "oMMMMMoo\noMMMMMoo\noMMMMMoo\noooooooo\n"},
             // The background is a level of the picture: --invert mirrors it too.
             {{"--canvas", "7x3", "--invert"}, "M.....M\nM.....M\nM.....M\n"},
         }) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-p", "-o", "-", "black.png"});
        const ConverterOutcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // With -o - the include file comes first in the output and the -p drawing last, so the end
        // is compared. The include file's own drawing cannot match, as its lines end with \r\n.
        EXPECT_THAT(r.out, testing::EndsWith(c.drawing)) << testing::PrintToString(c.args);
    }
    // Grey values a, b, c over d, e, f: 0, 85, 170 / 255, 0, 85 (M o + / . M o).
    savePicture("abc.png", testpics::greyImage(3, {0, 85, 170, 255, 0, 85}));
    // The levels sit without symmetry, so each turn and flip gives a drawing of its own. --rotate
    // turns clockwise: for 90 the left column, read from the bottom up, becomes the top row .M,
    // and the 3 x 2 picture becomes 2 x 3. 270 puts the right column, read downwards, on top: +o.
    for (const Case& c : std::vector<Case>{{{"--rotate", "90"}, ".M\nMo\no+\n"},
                                           {{"--rotate", "180"}, "oM.\n+oM\n"},
                                           {{"--rotate", "270"}, "+o\noM\nM.\n"},
                                           {{"--flip", "h"}, "+oM\noM.\n"},
                                           {{"--flip", "v"}, ".Mo\nMo+\n"}}) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-p", "-o", "-", "abc.png"});
        const ConverterOutcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, testing::EndsWith(c.drawing)) << testing::PrintToString(c.args);
    }
}

// Every preset's output is its panel's whole buffer: a 13 x 7 logo centred on
// it, white around it in the preset's codes, read back by --decode; a 720 x
// 477 photo shrunk into it and centred the same way.
TEST_F(CliOptionsTest, PresetsFillTheirPanel)
{
    savePicture("logo.png", testpics::greyImage(13, std::vector<int>(13 * 7, 0)));
    savePicture("photo.png", testpics::greyImage(720, std::vector<int>(720 * 477, 0)));
    struct Panel {
        const char* preset;
        int width;
        int height;
    };
    // The panel sizes are written out, so a preset whose canvas changes fails here until its entry
    // is changed too. png-2bit is not in the list because --decode reads include files; its PNG is
    // checked after the loop.
    for (const Panel& p :
         {Panel{"epd-2bit", 400, 300}, Panel{"gxepd2-4g", 400, 300}, Panel{"ssd1327-gfx", 128, 128},
          Panel{"epd-4gray-planes", 400, 300}, Panel{"epd-4gray-planes-ssd1677", 800, 480},
          Panel{"ssd1327", 128, 128}, Panel{"ssd1322", 256, 64}, Panel{"uc1610", 160, 104}}) {
        for (const char* input : {"logo.png", "photo.png"}) {
            SCOPED_TRACE(std::string(p.preset) + " " + input);
            ASSERT_EQ(run({"--preset", p.preset, "-o", "out.inc", input}).status, 0);
            // No preset is named for the decoding: the layout must come from the file's own line,
            // which shows that a whole panel in each of these layouts can be read back without
            // further options.
            const ConverterOutcome read = run({"--decode", "out.inc", "-p"});
            ASSERT_EQ(read.status, 0) << read.err;
            std::vector<std::string> rows;
            // Splits the drawing at its line ends. The loop stops when no further \n is found, so
            // text behind the last \n would not count as a row.
            for (std::size_t at = 0, end; (end = read.out.find('\n', at)) != std::string::npos; at = end + 1)
                rows.push_back(read.out.substr(at, end - at));
            // These are ASSERTs because the loops below index the rows by the panel's size; with a
            // smaller drawing they would read past its end.
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(p.height));
            ASSERT_EQ(rows[0].size(), static_cast<std::size_t>(p.width));
            // The black picture's box, and white everywhere else.
            int top = p.height, bottom = -1, left = p.width, right = -1;
            // left and top start beyond the panel, right and bottom before it, so the first M
            // found replaces all four values.
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                    // Both inputs are black and the background is white, so a light or dark grey
                    // here would mean that scaling or the codes went wrong.
                    ASSERT_TRUE(c == '.' || c == 'M') << c;
                    if (c != 'M') continue;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            const int w = right - left + 1;
            const int h = bottom - top + 1;
            if (std::string(input) == "logo.png") {
                EXPECT_EQ(w, 13);
                EXPECT_EQ(h, 7);
            }
            // Centred: the spare split evenly, an odd one's extra right and below.
            EXPECT_EQ(left, (p.width - w) / 2);
            // Integer division rounds down, which puts the larger half below: on 400 x 300 the
            // photo shrinks to 400 columns and 477 * 400 / 720 = 265 rows, and of the 35 spare
            // rows 17 lie above and 18 below.
            EXPECT_EQ(top, (p.height - h) / 2);
        }
    }
    // The PNG service's 800 x 480 picture.
    ASSERT_EQ(run({"--preset", "png-2bit", "-o", "out.png", "logo.png"}).status, 0);
    const std::string png = file("out.png");
    const testpics::PngSamples samples =
        testpics::readPngSamples(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    ASSERT_EQ(samples.rows.size(), 480u);
    EXPECT_EQ(samples.rows[0].size(), 800u);
    // This is the logo's top left pixel: (800 - 13) / 2 = 393 and (480 - 7) / 2 = 236, rounded
    // down. A logo placed one pixel further right or down would leave white here.
    EXPECT_EQ(samples.rows[236][393], 0);  // black, in the middle
    EXPECT_EQ(samples.rows[0][0], 3);      // white
    // Black on white: two greys, which the firmware draws by its 1-bit path.
    EXPECT_EQ(
        run({"--preset", "png-2bit", "-o", "out.png", "logo.png"}).err,
        "dorvi-convert: out.png: the picture holds two greys or fewer, which the firmware draws in black "
        "and white: everything not black as white.\n");
    // One pixel of each grey puts four levels into the file, so the notice about two greys must
    // not appear.
    savePicture("greys.png", testpics::greyImage(4, {0, 85, 170, 255}));
    EXPECT_EQ(run({"--preset", "png-2bit", "-o", "out.png", "greys.png"}).err, "");
}

// A portrait photo turned onto a landscape panel and enlarged fills it.
TEST_F(CliOptionsTest, TurnedAndContainedFillsThePanel)
{
    // Turned by 90 degrees, 300 x 400 becomes 400 x 300, exactly the panel of epd-2bit. Turning
    // has to come before fitting: fitted first, the picture would shrink to 225 x 300 and leave
    // white around it after the turn.
    savePicture("portrait.png", testpics::greyImage(300, std::vector<int>(300 * 400, 0)));
    ASSERT_EQ(
        run({"--preset", "epd-2bit", "--rotate", "90", "--fit", "contain", "-o", "p.inc", "portrait.png"})
            .status,
        0);
    const ConverterOutcome read = run({"--decode", "p.inc", "-p"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, [] {
        std::string all;
        for (int y = 0; y < 300; ++y) all += std::string(400, 'M') + "\n";
        return all;
    }());
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // The message without the "dorvi-convert: " in front and the hint behind, which the test adds.
    std::string err;
};

PRINT_CASE_BY_NAME(UsageCase);

class CliOptionsUsage : public CliOptionsTest, public ::testing::WithParamInterface<UsageCase> {};

// A wrong command line must be refused as a whole: status 2, nothing on standard output, the exact
// message with the hint, and the same file names in the directory as before.
TEST_P(CliOptionsUsage, NamesTheOptionAndWritesNothing)
{
    // Some cases name a.inc as an input or as the file to decode. It exists but holds no include
    // file, so a program that read it before checking its options would answer with a different
    // message.
    saveText("a.inc", "not read");
    const std::set<std::string> before = files();
    const ConverterOutcome r = run(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dorvi-convert: " + GetParam().err + "\n" + kHint);
    EXPECT_EQ(files(), before);
}

// Several cases sit just past a limit: 4097, 101, 65, gamma 0.09, code 4 at 2 bits and 16 at 4
// bits. 1e1 is refused although it would be 10, as the gamma takes no exponent. In
// BinarySideAbove255 the picture is 4 x 1 and would fit, so it is the frame that is checked, not
// the result. PresetThenOneSizeByte expects a --canvas that was not typed: 400x300 comes from the
// preset. In CTypeNewline the message shows the line break as a backslash and an n, which keeps
// the error on one line.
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
        UsageCase{"Format",
                  {"--format", "h", "four.png"},
                  "--format: \"h\" is none of c, bin, png, xbm, micropython, lvgl."},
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
        UsageCase{
            "BinarySideAbove255",
            {"--format", "bin", "--frame", "256x160", "four.png"},
            "--frame 256x160 allows sides over 255, which one size byte cannot hold; add --size-bytes 2."},
        UsageCase{"BinaryWithCType",
                  {"--format", "bin", "--ctype", "const char", "four.png"},
                  "--ctype is for --format c only."},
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
                  "--decode takes only -p, -b, --greys (the BMP's greys), -j and the layout options: "
                  "--bit-order, --codes, --bpp, --planes, --row-align, --scan, --size-bytes and --preset."},
        UsageCase{"DecodeWithLevel",
                  {"--decode", "a.inc", "--level", "0,200"},
                  "--decode takes only -p, -b, --greys (the BMP's greys), -j and the layout options: "
                  "--bit-order, --codes, --bpp, --planes, --row-align, --scan, --size-bytes and --preset."},
        UsageCase{"LevelAbove255",
                  {"--level", "0,300", "four.png"},
                  "--level: \"0,300\" is no BLACK,WHITE[,GAMMA]: integers 0..255, BLACK below WHITE, a gamma "
                  "0.1..10."},
        UsageCase{"LevelBlackNotBelowWhite",
                  {"--level", "128,128", "four.png"},
                  "--level: \"128,128\" is no BLACK,WHITE[,GAMMA]: integers 0..255, BLACK below WHITE, a "
                  "gamma 0.1..10."},
        UsageCase{"LevelGammaTooSmall",
                  {"--level", "0,255,0.09", "four.png"},
                  "--level: \"0,255,0.09\" is no BLACK,WHITE[,GAMMA]: integers 0..255, BLACK below WHITE, a "
                  "gamma 0.1..10."},
        UsageCase{"LevelGammaNoNumber",
                  {"--level", "0,255,1e1", "four.png"},
                  "--level: \"0,255,1e1\" is no BLACK,WHITE[,GAMMA]: integers 0..255, BLACK below WHITE, a "
                  "gamma 0.1..10."},
        UsageCase{"ContrastAbove100",
                  {"--contrast", "101", "four.png"},
                  "--contrast: \"101\" is no contrast from -100 to 100."},
        UsageCase{"GreysNotFalling",
                  {"--greys", "255,170,170,0", "four.png"},
                  "--greys: \"255,170,170,0\" is no list W,L,D,B of four greys 0..255, each darker than the "
                  "one before."},
        UsageCase{"GreysRising",
                  {"--greys", "0,85,170,255", "four.png"},
                  "--greys: \"0,85,170,255\" is no list W,L,D,B of four greys 0..255, each darker than the "
                  "one before."},
        UsageCase{"SnapAbove64",
                  {"--dither", "atkinson", "--snap", "65", "four.png"},
                  "--snap: \"65\" is no distance from 0 to 64."},
        UsageCase{"SnapWithoutDither",
                  {"--snap", "8", "four.png"},
                  "--snap changes how dithering works; add --dither METHOD."},
        UsageCase{"LinearWithoutDither",
                  {"--linear", "four.png"},
                  "--linear changes how dithering works; add --dither METHOD."},
        UsageCase{"CodesNotFour",
                  {"--codes", "0,1,2", "four.png"},
                  "--codes: \"0,1,2\" is no list W,L,D,B of four codes 0..255; --levels 2 and 16 take two "
                  "and sixteen."},
        UsageCase{"CodesTwice",
                  {"--codes", "0,1,1,3", "four.png"},
                  "--codes 0,1,1,3: the four levels need four distinct codes."},
        UsageCase{"CodeAboveTwoBits",
                  {"--codes", "0,1,2,4", "four.png"},
                  "--codes 0,1,2,4: the codes of --bpp 2 are 0..3."},
        UsageCase{"CodeAboveANibble",
                  {"--bpp", "4", "--codes", "0,5,10,16", "four.png"},
                  "--codes 0,5,10,16: the codes of --bpp 4 are 0..15."},
        UsageCase{"BppThree", {"--bpp", "3", "four.png"}, "--bpp: \"3\" is none of 1, 2, 4 or 8."},
        UsageCase{"PlanesThree", {"--planes", "3", "four.png"}, "--planes: \"3\" is none of 1 or 2."},
        UsageCase{"RowAlignFour",
                  {"--row-align", "4", "four.png"},
                  "--row-align: \"4\" is none of 1, 8, 16 or 32."},
        UsageCase{"ScanDiagonal",
                  {"--scan", "diagonal", "four.png"},
                  "--scan: \"diagonal\" is none of rows, columns, pages."},
        UsageCase{
            "SizeBytesFour", {"--size-bytes", "4", "four.png"}, "--size-bytes: \"4\" is none of 0, 1 or 2."},
        UsageCase{"PlanesOfNibbles",
                  {"--planes", "2", "--bpp", "4", "four.png"},
                  "--planes 2 splits 2-bit codes; --bpp 4 has no two planes."},
        UsageCase{
            "PagesNotByteAligned",
            {"--scan", "pages", "--row-align", "16", "four.png"},
            "--scan pages writes whole bytes, so --row-align 16 does not apply; leave it out or give 8."},
        UsageCase{"PresetUnknown",
                  {"--preset", "ssd9999", "four.png"},
                  "--preset: \"ssd9999\" is no preset; --preset list names them."},
        UsageCase{
            "FrameSideAbove255",
            {"--frame", "400x300", "four.png"},
            "--frame 400x300 allows sides over 255, which one size byte cannot hold; add --size-bytes 2."},
        UsageCase{"CanvasZero",
                  {"--canvas", "0x10", "four.png"},
                  "--canvas: \"0x10\" is no canvas WxH with sides 1..4096."},
        UsageCase{"CanvasTooWide",
                  {"--canvas", "5000x10", "four.png"},
                  "--canvas: \"5000x10\" is no canvas WxH with sides 1..4096."},
        UsageCase{
            "CanvasOver255",
            {"--canvas", "300x200", "four.png"},
            "--canvas 300x200 allows sides over 255, which one size byte cannot hold; add --size-bytes 2."},
        UsageCase{
            "PlaceUnknown",
            {"--canvas", "8x8", "--place", "middle", "four.png"},
            "--place: \"middle\" is none of center, top-left, top, top-right, left, right, bottom-left, "
            "bottom, bottom-right."},
        UsageCase{"FitUnknown",
                  {"--fit", "fill", "four.png"},
                  "--fit: \"fill\" is none of shrink, contain, cover, stretch, none."},
        UsageCase{
            "RotateOddAngle", {"--rotate", "45", "four.png"}, "--rotate: \"45\" is none of 90, 180 or 270."},
        UsageCase{"FlipUnknown", {"--flip", "x", "four.png"}, "--flip: \"x\" is neither h nor v."},
        UsageCase{"OffsetAndPlace",
                  {"--canvas", "8x8", "--offset", "1,1", "--place", "top", "four.png"},
                  "--offset and --place cannot be used together."},
        UsageCase{"OffsetWithoutCanvas",
                  {"--offset", "1,1", "four.png"},
                  "--offset places the picture on a canvas; give --canvas WxH or a preset."},
        UsageCase{"OffsetNoNumbers",
                  {"--canvas", "8x8", "--offset", "1;1", "four.png"},
                  "--offset: \"1;1\" is no offset X,Y of integers -4096..4096."},
        UsageCase{
            "PresetThenOneSizeByte",
            {"--preset", "epd-2bit", "--size-bytes", "1", "four.png"},
            "--canvas 400x300 allows sides over 255, which one size byte cannot hold; add --size-bytes 2."},
        UsageCase{
            "PngInPlanes",
            {"--format", "png", "--planes", "2", "four.png"},
            "--format png writes rows of one sample a pixel, first pixel in the highest bits, each row on "
            "a new byte, its size in its header: --planes 2 does not apply."},
        UsageCase{
            "PngInPages",
            {"--preset", "uc1610", "--format", "png", "four.png"},
            "--format png writes rows of one sample a pixel, first pixel in the highest bits, each row on "
            "a new byte, its size in its header: --scan pages does not apply."},
        UsageCase{
            "PngWithSizeBytes",
            {"--format", "png", "--size-bytes", "2", "four.png"},
            "--format png writes rows of one sample a pixel, first pixel in the highest bits, each row on "
            "a new byte, its size in its header: --size-bytes 2 does not apply."},
        UsageCase{"PngWithName",
                  {"--format", "png", "--name", "x", "four.png"},
                  "--name is for --format c, xbm, micropython and lvgl only."},
        UsageCase{"DecodePngPreset",
                  {"--decode", "a.inc", "--preset", "png-2bit"},
                  "--decode reads include files; --preset png-2bit writes --format png."},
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
