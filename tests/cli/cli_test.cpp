// Runs dorvi-convert as a build script would: in a temporary folder, with no
// display, and compares what it writes with the core pipeline of the window.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/names.h"
#include "convert/grey.h"
#include "convert/pipeline.h"
#include "input/icon_reader.h"
#include "output/bmp_writer.h"
#include "output/include_format.h"
#include "output/include_reader.h"
#include "output/include_writer.h"
#include "support/case_names.h"
#include "support/converter_run.h"
#include "support/hostile_files.h"
#include "support/icon_builder.h"
#include "support/jpeg_file.h"
#include "support/png_file.h"
#include "support/temp_files.h"

namespace fs = std::filesystem;
using ::testing::StartsWith;

namespace {

// Second line of a usage error (exit status 2). Expectations that quote the whole message append
// it; shorter ones stop earlier, because only the start of the error text is compared.
const std::string kHint = "Try 'dorvi-convert --help' for more information.\n";

// A 2 x 1 picture, white then black, as the converter writes it from two.png.
const std::string kTwoInc =
    "/*  Picture from two.png  */\r\n"
    "const char two[] = \r\n"
    "{ \r\n"
    "   2,     1,  /* dx, dy */\r\n"
    "\r\n"
    "/* Y   0 */ 12, \r\n"
    " };\r\n"
    "/*\r\n"
    ".M\r\n"
    "*/ \r\n"
    "\r\n";

// The grey picture as the core's one pipeline makes it.
GreyPicture greyOf(const std::string& path, const Thresholds& thresholds = {}, std::optional<int> entry = {})
{
    // Goes through convertPictureFile, so the expected values come from the core library in this
    // process and not from the converter's own output. With the default arguments it matches a run
    // without -t and -e.
    PictureSettings settings;
    settings.thresholds = thresholds;
    settings.entry = entry;
    return convertPictureFile(path, settings).grey;
}

// Returns a std::string because file() does too, so the two can be compared directly with
// EXPECT_EQ.
std::string bmpOf(const GreyPicture& grey)
{
    const std::vector<unsigned char> bytes = bmpBytes(grey);
    return std::string(bytes.begin(), bytes.end());
}

// A colourful picture: every brightness band and, above the frame size, fitting.
testpics::TestImage gradient(int width, int height)
{
    // Pixels are appended row by row, four values each. Red grows to the right, green grows
    // downwards, blue follows x * y and alpha stays at 255, opaque. std::max(1, ...) keeps a
    // picture one pixel wide or high from dividing by zero.
    testpics::TestImage img{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Multiplying by 257 widens 8 bits to the full 16-bit range: 0 stays 0 and 255 becomes
            // 65535.
            for (int v :
                 {x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), (x * y) % 256, 255})
                img.rgba.push_back(static_cast<std::uint16_t>(v * 257));
        }
    }
    return img;
}

// Grey pixels of the given brightness, left to right.
testpics::TestImage greyRow(const std::vector<int>& values)
{
    return testpics::greyImage(static_cast<int>(values.size()), values);
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own folder
// and sees no files of another. Pictures are saved there, run() works there, and file() and
// filesIn() look at what came out.
class CliTest : public ::testing::Test {
protected:
    fs::path at(const std::string& name) const { return dir_.path() / name; }
    std::string file(const std::string& name) const { return readFile(at(name)); }
    void savePicture(const std::string& name, const testpics::TestImage& img) const
    {
        // Lets a name carry a folder, as "a/x.png" does; for a plain name the parent is the test
        // folder itself and nothing is created.
        fs::create_directories(at(name).parent_path());
        writeFile(at(name), testpics::pngFile(img));
    }
    void saveBytes(const std::string& name, const std::string& bytes) const { writeFile(at(name), bytes); }

    // Runs the converter in the test folder with no display at all; `env`
    // sets variables on top ("NAME=value ..."), `program` runs in front of
    // the converter (for instance ldd).
    ConverterOutcome run(const std::vector<std::string>& args, const std::string& env = "",
                         const std::string& program = "") const
    {
        // The working folder is the test folder, so arguments can be bare names. The messages and
        // the source line of the include file then quote those short names, whatever the temporary
        // folder is called.
        return runConverter(DORVI_CONVERT, dir_.path(), args, env, program);
    }

    std::set<std::string> filesIn(const std::string& sub = ".") const
    {
        // Names are relative to `sub`, as in "a/x.png", and the set sorts them, so the result
        // doesn't depend on the order in which the folder is read. Folders are left out: an empty
        // "out" doesn't show.
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(at(sub))) {
            if (e.is_regular_file()) names.insert(fs::relative(e.path(), at(sub)).string());
        }
        return names;
    }

    TempDir dir_;  // the converter's working folder
};

TEST_F(CliTest, WritesWhatTheCorePipelineWrites)
{
    savePicture("logo.png", gradient(300, 200));
    const ConverterOutcome r = run({"-t", "200,100,50", "-b", "logo.bmp", "logo.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    const GreyPicture grey = greyOf(at("logo.png").string(), Thresholds{200, 100, 50});
    // Shows that the picture really was fitted: 300 x 200 scaled to a width of 128 is about 85
    // high, inside the frame of 128 x 160.
    EXPECT_EQ(grey.width(), 128);
    // Without -o the include file takes the base name of the input, and so does the array in it.
    // The source comment keeps the name with its extension.
    EXPECT_EQ(file("logo.inc"), includeText(grey, "logo.png", "logo"));
    EXPECT_EQ(file("logo.bmp"), bmpOf(grey));
}

// Pins the format to a literal text, so a change in includeText that would pass the comparisons
// with the core still fails here. The data byte is 12 because a pixel takes two bits, lowest
// first: white is 0 in bits 0 and 1, black is 3 in bits 2 and 3, and 3 * 4 = 12.
TEST_F(CliTest, WritesAFileByteForByte)
{
    savePicture("two.png", greyRow({255, 0}));
    const ConverterOutcome r = run({"two.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file("two.inc"), kTwoInc);
}

TEST_F(CliTest, WritesToStandardOutput)
{
    savePicture("two.png", greyRow({255, 0}));
    const ConverterOutcome r = run({"-o", "-", "two.png"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kTwoInc);
    // The picture is the only file left: "-o -" replaces two.inc and doesn't come on top of it.
    EXPECT_EQ(filesIn(), std::set<std::string>{"two.png"});
}

TEST_F(CliTest, ThresholdsDecideTheLevelsStrictly)
{
    // Brightness 50, 100, 150, 220 under each -t, drawn by -p.
    savePicture("row.png", greyRow({50, 100, 150, 220}));
    // The tests run in the order A, B, C: brighter than A gives ".", brighter than B "+", brighter
    // than C "o", anything else "M". With 191,127,63 the value 220 passes A, 150 passes B, 100
    // passes C and 50 passes none, which draws "Mo+.". In the crossed case all four values are
    // above 40, so B and C are never asked.
    const struct {
        const char* thresholds;
        const char* drawing;
    } cases[] = {
        {"191,127,63", "Mo+.\n"}, {"200,100,40", "oo+.\n"},  // 100 is not brighter than 100
        {"0,0,0", "....\n"},      {"255,255,255", "MMMM\n"},
        {"40,150,200", "....\n"},  // crossed: the first passing test wins
    };
    for (const auto& c : cases) {
        const ConverterOutcome r = run({"-p", "-t", c.thresholds, "row.png"});
        EXPECT_EQ(r.status, 0) << c.thresholds << r.err;
        EXPECT_EQ(r.out, c.drawing) << c.thresholds;
    }
}

// One command line with its expected result. outStart and errStart are compared as beginnings
// only, so a message may go on with text from a library. An empty outStart accepts any output; an
// empty errStart demands that nothing was reported.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string outStart;
    std::string errStart;
};

PRINT_CASE_BY_NAME(FailureCase);

class CliFailure : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

// Every case runs on the same set of files, prepared here, and the list of file names must be the
// same before and after the run. A new case that needs an input adds it before `before` is taken.
// Help and version are checked here too, as runs that write no file.
TEST_P(CliFailure, ReportsAndWritesNothing)
{
    const FailureCase& c = GetParam();
    savePicture("a.png", greyRow({0, 100, 200}));
    savePicture("a/x.png", greyRow({10}));
    savePicture("b/x.png", greyRow({20}));
    // Starts with a valid PNG signature, so the file is recognised as PNG and fails only when its
    // contents are read.
    saveBytes("bad.png", "\x89PNG\r\n\x1a\n but nothing after the signature");
    // One byte more than 512 KiB (524288 bytes); the size alone is enough for the refusal.
    saveBytes("big.ico", std::string(524289, '\x01'));
    // Six bytes are the length of the header that opens an icon file; with all of them zero, its
    // entry count is 0.
    saveBytes("empty.ico", std::string(6, '\0'));
    // A valid icon of 2 x 2 pixels. No colour is set, and it is drawn as four black pixels, "MM"
    // twice.
    const icon_builder::Bytes icon =
        icon_builder::IconFile().add(icon_builder::bitmapEntry(icon_builder::BitmapData(2, 2, 32))).bytes();
    // The line break in the name must come out as the two characters \n in messages and headers,
    // so that one message stays on one line.
    saveBytes("line\nbreak.ico", std::string(icon.begin(), icon.end()));
    // The height of 400 shrinks to 160, a factor of 0.4, and the single column shrinks with it to
    // a width of 0. The include file can still hold such a picture, but a BMP is refused.
    savePicture("thin.png", testpics::greyImage(1, std::vector<int>(400, 0)));  // fits to 0 x 160
    saveBytes("thin.inc", includeText(GreyPicture(0, 160), "thin.png", "thin"));
    // Read with --bit-order msb, the two pixels of the data byte 12 (binary 00001100) would sit in
    // the upper four bits. The lower four are then unused but not 0, which is how the wrong order
    // is noticed.
    saveBytes("two.inc", kTwoInc);
    // 5 x 1, black, three white, black, written with --bit-order msb.
    saveBytes("five.inc",
              "/*  Picture from five.png  */\r\n"
              "const char five[] = \r\n"
              "{ \r\n"
              "   5,     1,  /* dx, dy */\r\n"
              "\r\n"
              "/* Y   0 */192, 192, \r\n"
              " };\r\n"
              "/*\r\n"
              "M...M\r\n"
              "*/ \r\n"
              "\r\n");
    // The folder has to exist so that the case with "-d out" fails because of the clashing names
    // and not because of a missing folder.
    fs::create_directory(at("out"));
    const std::set<std::string> before = filesIn();

    const ConverterOutcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.out, StartsWith(c.outStart));
    EXPECT_THAT(r.err, StartsWith(c.errStart));
    // Any text starts with "", so the check above proves nothing for an empty errStart; this one
    // does.
    if (c.errStart.empty()) {
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(filesIn(), before);
}

// Status 2 stands for a command line that can't be carried out, found before anything is written:
// in SameBaseNameInOutputDir even the good a.png leaves no file. Status 1 stands for a file that
// failed, while the others are still handled. In DecodeWrittenInTheOtherBitOrder the second data
// byte holds only the fifth pixel. Read lowest bits first, that pixel is in bits 0 and 1, but 192
// has bits 6 and 7 set, so the unused bits aren't 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailure,
    ::testing::Values(
        FailureCase{"MissingFile", {"missing.png"}, 1, "", "dorvi-convert: missing.png: File not found.\n"},
        FailureCase{
            "DamagedFile", {"bad.png"}, 1, "", "dorvi-convert: bad.png: Cannot read picture file bad.png: "},
        FailureCase{
            "IconTooLarge", {"big.ico"}, 1, "", "dorvi-convert: big.ico: file too large for an icon file.\n"},
        FailureCase{"IconWithoutEntries",
                    {"empty.ico"},
                    1,
                    "",
                    "dorvi-convert: empty.ico: icon file has no entries.\n"},
        FailureCase{"ThresholdsMissingOne",
                    {"-t", "191,127", "a.png"},
                    2,
                    "",
                    "dorvi-convert: -t: \"191,127\" are no thresholds A,B,C of integers 0..255.\n" + kHint},
        FailureCase{"ThresholdAbove255",
                    {"-t", "191,127,256", "a.png"},
                    2,
                    "",
                    "dorvi-convert: -t: \"191,127,256\" are no"},
        FailureCase{"ThresholdNotANumber",
                    {"--thresholds=a,b,c", "a.png"},
                    2,
                    "",
                    "dorvi-convert: -t: \"a,b,c\" are no"},
        FailureCase{
            "SameBaseName",
            {"a/x.png", "b/x.png"},
            2,
            "",
            "dorvi-convert: x.inc: the include file of a/x.png and the include file of b/x.png would both be "
            "written here; nothing was written.\n" +
                kHint},
        FailureCase{"SameBaseNameInOutputDir",
                    {"a.png", "-d", "out", "a/x.png", "b/x.png"},
                    2,
                    "",
                    "dorvi-convert: out/x.inc: the include file of a/x.png and the include file of b/x.png"},
        FailureCase{
            "IncludeAndBmpSameFile",
            {"-o", "a.out", "-b", "./a.out", "a.png"},
            2,
            "",
            "dorvi-convert: ./a.out: the include file and the BMP file of a.png would both be written here"},
        FailureCase{"OutputWithSeveralInputs",
                    {"-o", "x.inc", "a.png", "a/x.png"},
                    2,
                    "",
                    "dorvi-convert: -o takes one input only; use -d for several.\n" + kHint},
        FailureCase{"NoInput", {}, 2, "", "dorvi-convert: no input file.\n" + kHint},
        FailureCase{"UnknownOption",
                    {"--frobnicate", "a.png"},
                    2,
                    "",
                    "dorvi-convert: unknown option --frobnicate.\n" + kHint},
        FailureCase{"EntryNotANumber",
                    {"-e", "last", "a.png"},
                    2,
                    "",
                    "dorvi-convert: -e: \"last\" is no entry number"},
        FailureCase{
            "DecodeMissing", {"--decode", "none.inc"}, 1, "", "dorvi-convert: none.inc: File not found.\n"},
        FailureCase{"DecodeWrittenInTheOtherBitOrder",
                    {"--decode", "five.inc", "-p"},
                    1,
                    "",
                    "dorvi-convert: five.inc: line 6: the unused bits of the last data byte are not 0 "
                    "(written with --bit-order msb?).\n"},
        FailureCase{"DecodeMsbOfAnLsbFile",
                    {"--decode", "two.inc", "--bit-order", "msb"},
                    1,
                    "",
                    "dorvi-convert: two.inc: line 6: the unused bits of the last data byte are not 0 "
                    "(written with --bit-order lsb?).\n"},
        FailureCase{"DecodeDamagedGivesNoBitOrderHint",
                    {"--decode", "thin.png"},
                    1,
                    "",
                    "dorvi-convert: thin.png: line 1: expected the comment \"/*  Picture from SOURCE  */\" "
                    "naming the source.\n"},
        FailureCase{
            "BmpOfAnEmptyFittedPicture",
            {"-o", "-", "-b", "thin.bmp", "thin.png"},
            1,
            "/*  Picture from thin.png  */\r\nconst char thin[] = \r\n{ \r\n   0,   160,  /* dx, dy */",
            "dorvi-convert: thin.bmp: the fitted picture is empty (0 x 160); no BMP written.\n"},
        FailureCase{"BmpOfAnEmptyIncludeFile",
                    {"--decode", "thin.inc", "-b", "thin.bmp"},
                    1,
                    "",
                    "dorvi-convert: thin.bmp: the picture of the include file is empty (0 x 160); no BMP "
                    "written.\n"},
        // The headers above each input's output name it as the messages do.
        FailureCase{"ListHeaderEscaped",
                    {"--list", "line\nbreak.ico", "big.ico"},
                    1,
                    "line\\nbreak.ico:\n2x2 colors 32 bit\n",
                    "dorvi-convert: big.ico: file too large for an icon file.\n"},
        FailureCase{"PrintHeaderEscaped",
                    {"-p", "-d", "nofolder", "line\nbreak.ico", "a.png"},
                    1,
                    "line\\nbreak.ico:\nMM\nMM\na.png:\n",
                    "dorvi-convert: nofolder/line\\nbreak.inc: Invalid filename.\n"},
        FailureCase{"Help", {"--help"}, 0, "Usage: dorvi-convert [OPTIONS] FILE...\n", ""},
        FailureCase{"Version", {"-V"}, 0, "dorvi-convert 1.0.0\n", ""}),
    caseName);

// Three threads share six inputs, so they may finish in any order; the two error lines must still
// follow the order of the command line.
TEST_F(CliTest, BatchConvertsTheGoodFilesAndReportsTheBadInOrder)
{
    for (const char* name : {"p1.png", "p2.png", "p3.png", "p4.png"}) savePicture(name, gradient(40, 30));
    saveBytes("bad.png", "no picture");
    fs::create_directory(at("out"));

    const ConverterOutcome r =
        run({"-j", "3", "-d", "out", "p1.png", "bad.png", "p2.png", "missing.jpg", "p3.png", "p4.png"});
    EXPECT_EQ(r.status, 1);
    // Splits the error text into lines, so that the count shows whether anything was reported
    // besides the two bad files.
    const std::vector<std::string> lines = [&] {
        std::vector<std::string> v;
        std::istringstream in(r.err);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }();
    // Has to be an ASSERT: the next checks index lines[0] and lines[1].
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_THAT(lines[0], StartsWith("dorvi-convert: bad.png: Cannot read picture file bad.png"));
    EXPECT_EQ(lines[1], "dorvi-convert: missing.jpg: File not found.");
    // The exact set also shows that the failed inputs left neither an include file nor a temporary
    // one in the folder.
    EXPECT_EQ(filesIn("out"), (std::set<std::string>{"p1.inc", "p2.inc", "p3.inc", "p4.inc"}));
    // p3.png comes after both bad inputs, so its content shows that a failure neither stops nor
    // mixes up the files that follow.
    EXPECT_EQ(file("out/p3.inc"), includeText(greyOf(at("p3.png").string()), "p3.png", "p3"));
}

TEST_F(CliTest, ListsAndConvertsIconEntries)
{
    using namespace icon_builder;
    // Entry 0 draws as "M." over "o.": black, white, then 90, which lies above 63 but not above
    // 127, then a transparent pixel that counts as white.
    BitmapData square(2, 2, 32);
    square.colour(0, 0, 0, 0, 0).colour(1, 0, 255, 255, 255).colour(0, 1, 90, 90, 90).transparent(1, 1);
    // Entry 1 draws as "M+M": only the middle pixel uses palette colour 1, whose brightness 150
    // lies above 127 but not above 191; the other two stay black.
    BitmapData line(3, 1, 8);
    line.palette(1, 150, 150, 150).pixel(1, 0, 1);
    const Bytes icon = IconFile().add(bitmapEntry(square)).add(bitmapEntry(line)).bytes();
    saveBytes("two.ico", std::string(icon.begin(), icon.end()));

    ConverterOutcome r = run({"--list", "two.ico"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2x2 colors 32 bit\n3x1 colors 8 bit\n");

    r = run({"-p", "two.ico"});  // the last entry, as the window takes it
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "M+M\n");
    EXPECT_EQ(file("two.inc"), includeText(greyOf(at("two.ico").string()), "two.ico", "two"));

    // The array is named after the output file, "first", while the source comment still names
    // two.ico.
    r = run({"-p", "-e", "0", "-o", "first.inc", "two.ico"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "M.\no.\n");
    EXPECT_EQ(file("first.inc"), includeText(greyOf(at("two.ico").string(), {}, 0), "two.ico", "first"));

    // Entries count from 0, so in a file with two of them 2 is the first number out of range. It
    // is a failure of this file (status 1), not of the command line, as the number itself is well
    // formed.
    r = run({"-e", "2", "-o", "third.inc", "two.ico"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dorvi-convert: two.ico: icon file has no entry 2, only 0 to 1.\n");
    EXPECT_FALSE(fs::exists(at("third.inc")));

    // The ending of the name decides whether --list accepts a file, so even a good PNG is turned
    // down.
    savePicture("a.png", greyRow({0}));
    r = run({"--list", "a.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dorvi-convert: a.png: not an icon file: its name does not end in .ico.\n");
}

// Takes each picture through an include file and back, then compares the drawing and the BMP with
// those made straight from the picture.
TEST_F(CliTest, DecodeGivesBackTheSameGreyPicture)
{
    // Sizes with a last partial byte, the frame exactly, and pictures to fit;
    // then every sample picture of the repository as it stands.
    std::vector<std::string> inputs;
    // Four pixels share a byte. 1, 15 and 21 pixels are no multiples of four, so the last byte is
    // partly unused. 300 x 200 is limited by the width of the frame, 50 x 400 by its height, which
    // gives 20 x 160.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {3, 5}, {7, 3}, {128, 160}, {300, 200}, {50, 400}};
    for (const auto& s : sizes) {
        // Gives "g3x5.png" for {3, 5}: insert puts a single g in front of the digits.
        const std::string name =
            std::to_string(s.width).insert(0, 1, 'g') + "x" + std::to_string(s.height) + ".png";
        savePicture(name, gradient(s.width, s.height));
        inputs.push_back(at(name).string());
    }
    // Every sample that isn't skipped by its extension goes into one batch that must end with
    // status 0. A new sample must therefore be convertible, must not fit to an empty picture, and
    // must not share its base name with another input, or the run is refused as a clash.
    for (const auto& e : fs::directory_iterator(fs::path(DORVI_SOURCE_DIR) / "samples")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".txt" && ext != ".md" && ext != ".inc" && e.is_regular_file())
            inputs.push_back(e.path().string());
    }
    fs::create_directory(at("out"));
    std::vector<std::string> args{"-d", "out"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ConverterOutcome batch = run(args);
    // The loop below reads the include files of this batch, so there is no point in going on
    // without them.
    ASSERT_EQ(batch.status, 0) << batch.err;

    for (const std::string& input : inputs) {
        SCOPED_TRACE(input);
        const std::string inc = "out/" + baseNameOf(input) + ".inc";
        // back.bmp is overwritten in each round, so it has to be compared before the next input is
        // decoded.
        const ConverterOutcome r = run({"--decode", inc, "-p", "-b", "back.bmp"});
        ASSERT_EQ(r.status, 0) << r.err;
        const GreyPicture grey = greyOf(input);
        // The drawing on standard output ends its lines with a plain "\n", while the one inside
        // the include file uses "\r\n".
        EXPECT_EQ(r.out, drawingText(grey, "\n"));
        EXPECT_EQ(file("back.bmp"), bmpOf(grey));
    }
}

// The drawing in an include file repeats its data, and decoding checks one against the other. A
// mismatch stops the run before the drawing is printed or the BMP is written.
TEST_F(CliTest, DecodeReportsTheLineOfADamagedFile)
{
    std::string damaged = kTwoInc;
    damaged.replace(damaged.find(".M"), 2, "MM");
    saveBytes("two.inc", damaged);
    const ConverterOutcome r = run({"--decode", "two.inc", "-p", "-b", "two.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "dorvi-convert: two.inc: line 9: column 1: \"M\" in the drawing, \".\" in the data.\n");
    EXPECT_FALSE(fs::exists(at("two.bmp")));
}

TEST_F(CliTest, NeedsNoDisplay)
{
    // A display that cannot be reached would stop any program that opens one.
    savePicture("two.png", greyRow({255, 0}));
    // QT_QPA_PLATFORM=xcb makes a Qt program that opens a window ask for an X server and rules out
    // a fallback to another platform plugin.
    const ConverterOutcome r = run({"two.png"}, "DISPLAY=:99 WAYLAND_DISPLAY=none QT_QPA_PLATFORM=xcb");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file("two.inc"), kTwoInc);
}

TEST_F(CliTest, DamagedPicturesGiveOnlyOurOwnLine)
{
    // The codec libraries have their own ways to complain; none of it may
    // reach the user besides our one line per file. Each file is cut in half,
    // inside its pixel data.
    const struct {
        const char* name;
        testpics::Bytes bytes;
    } cases[] = {
        {"cut-png.png", testpics::pngFile(testpics::noiseImage(96, 96, 3, true))},
        {"cut-jpeg.jpg", testpics::jpegFile(testpics::gradientImage(320, 240))},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        writeFile(at(name), hostile::truncated(c.bytes, c.bytes.size() / 2));
        const ConverterOutcome r = run({name});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // MatchesRegex has to match the whole text, so a single extra line from a codec library
        // fails the test. The row numbers stay open, since they depend on how far the decoder gets
        // with half a file.
        EXPECT_THAT(r.err, ::testing::MatchesRegex("dorvi-convert: " + name + ": Cannot read picture file " +
                                                   name + ": the file ends at row [0-9]+ of [0-9]+\\.\n"));
        EXPECT_FALSE(fs::exists(at(name.substr(0, name.find('.')) + ".inc")));
    }
}

TEST_F(CliTest, LoadsNoToolkitLibrary)
{
    // ldd runs in front of the converter and lists the shared libraries it would load; the
    // converter itself isn't given any work.
    const ConverterOutcome r = run({}, "", "ldd");
    ASSERT_EQ(r.status, 0) << r.err;
    // The C library is always there: ldd listed the libraries (the codecs may be linked in).
    EXPECT_THAT(r.out, ::testing::HasSubstr("libc.so"));
    // Holds for the libraries pulled in by other libraries too, as ldd follows them all.
    EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("Qt")));
}

// Stopped early in a parallel batch, the run leaves no temporary file: the
// other threads go on creating them while the handler sweeps. Many small
// inputs on three threads, stopped at a different moment each round, catch
// the race far more often than not when it is there.
TEST(Interrupted, AParallelBatchLeavesNoTemporaryFile)
{
    const TempDir dir;
    // A small 10 x 10 picture, so that each conversion is short and temporary files come and go
    // quickly.
    writeFile(dir.file("a.png"), testpics::pngFile(testpics::greyImage(10, std::vector<int>(100, 90)), {}));
    fs::create_directory(dir.path() / "in");
    fs::create_directory(dir.path() / "out");
    std::vector<std::string> args = {"dorvi-convert", "-j", "3", "-d", "out"};
    // Hard links give 800 inputs for the price of one file. Each has its own number and so its own
    // output name, because equal base names would be refused before any thread starts.
    for (int i = 0; i < 800; ++i) {
        const std::string name = "in/p" + std::to_string(i) + ".png";
        fs::create_hard_link(dir.file("a.png"), dir.path() / name);
        args.push_back(name);
    }
    // execv wants writable char pointers with a null pointer at the end. They point into the
    // strings of `args`, which therefore must not change any more.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (int round = 0; round < 30; ++round) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child leaves with _exit, which skips the exit handlers and the buffered output
            // copied from the test process. The signals are set back to their defaults because an
            // ignored signal would stay ignored in the program started by execv.
            if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::execv(DORVI_CONVERT, argv.data());
            ::_exit(127);
        }
        // The pause grows from 5 ms in round 0 to 92 ms in round 29, so the signal lands at
        // different stages of the batch. Rounds alternate between SIGTERM and SIGINT.
        const struct timespec pause {
            0, (5 + 3 * round) * 1000000L
        };
        ::nanosleep(&pause, nullptr);
        ::kill(pid, round % 2 == 0 ? SIGTERM : SIGINT);
        // Waiting comes before the folder is read: until the process has ended, its threads may
        // still create or remove files. The status isn't checked, as a batch may also finish
        // before the signal arrives.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Finished include files may remain, as many as were done in time; only names with a
        // leading dot, the temporary files, count as left over. All are removed so that the next
        // round starts with an empty folder.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path() / "out")) {
            EXPECT_NE(entry.path().filename().string()[0], '.') << "round " << round << ": " << entry.path();
            fs::remove(entry.path());
        }
    }
}

// A FIFO input waits for its writer, as a pipe does: the writer comes a
// moment after the converter has opened it. One that leaves without writing
// reads as an empty file.
struct FifoCase {
    const char* name;
    std::vector<std::string> args;  // the FIFO is "pipe" + the extension of `fifo`
    std::string fifo;
    bool writes;
    int status;
    const char* err;
};
PRINT_CASE_BY_NAME(FifoCase);

class FifoInput : public CliTest, public ::testing::WithParamInterface<FifoCase> {};

// A child process plays the writer while the parent runs the converter, because each end of a FIFO
// waits for the other to be opened.
TEST_P(FifoInput, WaitsForItsWriter)
{
    const FifoCase& c = GetParam();
    savePicture("good.png", testpics::greyImage(3, {0, 128, 255}));
    // --name fixes the array name to "pic" here and in the piped run. Otherwise the two include
    // files would differ in the name taken from the output file.
    ASSERT_EQ(run({"--name", "pic", "-o", "good.inc", "good.png"}).status, 0);
    // The FIFO carries the include file for the decoding case and the picture for the rest; the
    // cases whose writer leaves never use it.
    const std::string content = file(c.fifo == "pipe.inc" ? "good.inc" : "good.png");
    ASSERT_EQ(::mkfifo(at(c.fifo).c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // 300 ms give the converter time to start and open the FIFO first, so that it really has
        // to wait.
        const struct timespec pause {
            0, 300000000L
        };
        ::nanosleep(&pause, nullptr);
        // Opening for writing blocks until the converter has the FIFO open for reading. Closing it
        // again without a write gives the reader the end of the file at once.
        const int fd = ::open(at(c.fifo).c_str(), O_WRONLY);
        if (fd < 0) ::_exit(1);
        if (c.writes && ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            ::_exit(1);
        ::close(fd);
        ::_exit(0);
    }
    const ConverterOutcome r = run(c.args);
    // Collects the child before the checks, so no writer is left when the test folder goes away.
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, testing::StartsWith(c.err));
    // The same file as from the picture itself, but for the source it names.
    if (c.status == 0 && c.fifo == "pipe.png") {
        EXPECT_EQ(file("from-pipe.inc"), file("good.inc").replace(17, 8, "pipe.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FifoInput,
    ::testing::Values(
        FifoCase{"PictureWrittenLater",
                 {"--name", "pic", "-o", "from-pipe.inc", "pipe.png"},
                 "pipe.png",
                 true,
                 0,
                 ""},
        FifoCase{"IncludeFileWrittenLater", {"--decode", "pipe.inc", "-p"}, "pipe.inc", true, 0, ""},
        FifoCase{"PictureWriterLeaves",
                 {"pipe.png"},
                 "pipe.png",
                 false,
                 1,
                 "dorvi-convert: pipe.png: Cannot read picture file pipe.png: Unsupported image format.\n"},
        FifoCase{"IconWriterLeaves",
                 {"pipe.ico"},
                 "pipe.ico",
                 false,
                 1,
                 "dorvi-convert: pipe.ico: icon file has no entries.\n"},
        FifoCase{"IncludeWriterLeaves",
                 {"--decode", "pipe.inc"},
                 "pipe.inc",
                 false,
                 1,
                 "dorvi-convert: pipe.inc: line 1: "}),
    caseName);

}  // namespace
