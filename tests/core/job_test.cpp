// The job room without a process: the option table's parsing and checks, the
// planning of outputs, and one request run into bytes in memory, as the
// command line and the page both call them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "job/command_line.h"
#include "job/plan.h"
#include "job/run.h"
#include "support/bmp_file.h"
#include "support/case_names.h"
#include "support/temp_files.h"

namespace {

using testing::HasSubstr;
using testing::ThrowsMessage;

// The arguments start with the first real one; no program name goes in front.
Options parse(const std::vector<std::string>& args)
{
    return parseOptions(args);
}

TEST(CommandLine, SpellingsOfOneOptionMeanTheSame)
{
    // The four forms are a short option with its value apart, the same with the value attached,
    // the long option with its value apart, and the long one joined by "=".
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-t", "200,120,60", "a.png"},
                                               {"-t200,120,60", "a.png"},
                                               {"--thresholds", "200,120,60", "a.png"},
                                               {"--thresholds=200,120,60", "a.png"}}) {
        const Options o = parse(args);
        EXPECT_EQ(o.settings.thresholds, (Thresholds{200, 120, 60})) << args[0];
        // Whether the option was given is kept apart from its value, because a user may well type
        // the default numbers.
        EXPECT_TRUE(o.thresholdsGiven);
        EXPECT_EQ(o.inputs, std::vector<std::string>{"a.png"});
    }
}

TEST(CommandLine, GroupedFlagsAndTheEndOfOptions)
{
    // "-lp" is -l and -p in one word. After "--" nothing is an option any more, so "-t" is taken
    // as a file name and does not use up the "-" behind it as its value.
    const Options o = parse({"-lp", "x.ico", "--", "-t", "-"});
    EXPECT_TRUE(o.list);
    EXPECT_TRUE(o.print);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"x.ico", "-t", "-"}));
}

TEST(CommandLine, DefaultsAreTheWindows)
{
    const Options o = parse({"a.png"});
    EXPECT_EQ(o.settings.thresholds, Thresholds{});
    EXPECT_EQ(o.settings.frame, kWindowFrame);
    EXPECT_EQ(o.settings.format, OutputFormat::CInclude);
    EXPECT_EQ(o.settings.layout.pixels, kWindowLayout);
    EXPECT_EQ(o.settings.layout.cType, "const char");
    // No layout option was given, which the default values alone could not tell.
    EXPECT_FALSE(o.layout.any());
}

TEST(CommandLine, LayoutOptionsBecomeOneLayout)
{
    const Options o = parse({"--bpp", "4", "--codes", "0,1,2,3", "--bit-order", "msb", "--row-align", "8",
                             "--size-bytes", "2", "a.png"});
    const PixelLayout& l = o.settings.layout.pixels;
    EXPECT_EQ(l.bpp, 4);
    // 2-bit codes widened to nibbles.
    EXPECT_EQ(l.codes, (std::array<std::uint8_t, kMaxLevels>{0, 5, 10, 15}));
    EXPECT_EQ(l.bitOrder, BitOrder::Msb);
    EXPECT_EQ(l.rowAlign, 8);
    EXPECT_EQ(l.sizeBytes, 2);
    // Planes and scan were not named in the arguments and keep their defaults.
    EXPECT_EQ(l.planes, 1);
    EXPECT_EQ(l.scan, Scan::Rows);
}

TEST(CommandLine, PngTakesGreyValuesAndItsOwnOrderByDefault)
{
    const PixelLayout l = parse({"--format", "png", "a.png"}).settings.layout.pixels;
    // Codes are listed from white to black. In a grey PNG 0 is black, so white takes the highest
    // value, 3 at two bits and 255 at eight. PNG also puts the leftmost pixel in the high bits and
    // starts each row on a new byte, hence the order and alignment below.
    EXPECT_EQ(l.codes, (std::array<std::uint8_t, kMaxLevels>{3, 2, 1, 0}));
    EXPECT_EQ(l.bitOrder, BitOrder::Msb);
    EXPECT_EQ(l.rowAlign, 8);
    const PixelLayout eight = parse({"--format", "png", "--bpp", "8", "a.png"}).settings.layout.pixels;
    EXPECT_EQ(eight.codes, (std::array<std::uint8_t, kMaxLevels>{255, 170, 85, 0}));
}

TEST(CommandLine, OptionsAfterAPresetOverrideIt)
{
    const Options preset = parse({"--preset", "epd-2bit", "a.png"});
    ASSERT_TRUE(preset.preset);
    const Options overridden = parse({"--preset", "epd-2bit", "--bit-order", "lsb", "a.png"});
    // Shows that the preset has another bit order; otherwise the override would prove nothing. The
    // frame check then makes sure that the rest of the preset survives.
    EXPECT_NE(preset.settings.layout.pixels.bitOrder, BitOrder::Lsb);
    EXPECT_EQ(overridden.settings.layout.pixels.bitOrder, BitOrder::Lsb);
    EXPECT_EQ(overridden.settings.frame, preset.settings.frame);
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    // A part of the message, enough to tell this refusal from the others.
    const char* message;
};
PRINT_CASE_BY_NAME(RefusalCase);

class CommandLineRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(CommandLineRefusal, SaysWhy)
{
    // GetParam is static, so the lambda needs no capture.
    EXPECT_THAT([] { parse(GetParam().args); }, ThrowsMessage<UsageError>(HasSubstr(GetParam().message)));
}

// Many rows break one rule by the smallest step: 256 is one over the threshold range, and code 4
// is one over what two bits hold. For the frame it is enough that one side is too long: 300x10 is
// refused although 10 fits a size byte. Some rows break a rule between options, where each option
// would be accepted alone.
const RefusalCase kRefusals[] = {
    {"unknown long option", {"--colour", "a.png"}, "unknown option --colour"},
    {"unknown short option", {"-q", "a.png"}, "unknown option -q"},
    {"value missing at the end", {"a.png", "-t"}, "-t needs a value"},
    {"flag given a value", {"--invert=1", "a.png"}, "--invert takes no value"},
    {"thresholds out of range", {"-t", "256,1,0", "a.png"}, "are no thresholds A,B,C of integers 0..255"},
    {"two thresholds", {"-t", "1,2", "a.png"}, "are no thresholds"},
    {"no input", {"-p"}, "no input file"},
    {"empty input", {""}, "\"\" is no input file name"},
    {"-o and -d", {"-o", "x.inc", "-d", "out", "a.png"}, "-o and -d cannot be used together"},
    {"-o with two inputs", {"-o", "x.inc", "a.png", "b.png"}, "-o takes one input only"},
    {"-t with auto", {"-t", "1,2,3", "--auto-thresholds", "a.png"}, "cannot be used together"},
    {"-e without an icon", {"-e", "1", "a.png"}, "no input is an icon file"},
    {"codes not distinct", {"--codes", "0,1,1,3", "a.png"}, "four distinct codes"},
    {"codes over the bits", {"--codes", "0,1,2,4", "a.png"}, "the codes of --bpp 2 are 0..3"},
    {"two planes of nibbles", {"--bpp", "4", "--planes", "2", "a.png"}, "has no two planes"},
    {"pages with an alignment",
     {"--scan", "pages", "--row-align", "16", "a.png"},
     "--row-align 16 does not apply"},
    {"png in columns", {"--format", "png", "--scan", "columns", "a.png"}, "--scan columns does not apply"},
    {"wide frame, one size byte", {"--frame", "400x300", "a.png"}, "add --size-bytes 2"},
    {"bin of a wide frame",
     {"--format", "bin", "--frame", "300x10", "a.png"},
     "--frame 300x10 allows sides over 255, which one size byte cannot hold; add --size-bytes 2"},
    {"ctype for bin", {"--format", "bin", "--ctype", "uint8_t", "a.png"}, "for --format c only"},
    {"decode with thresholds", {"--decode", "x.inc", "-t", "1,2,3"}, "--decode takes only"},
    {"decode with an input", {"--decode", "x.inc", "a.png"}, "takes no other input"},
};
INSTANTIATE_TEST_SUITE_P(Options, CommandLineRefusal, testing::ValuesIn(kRefusals), caseName);

TEST(Plan, OutputsAreNamedAfterTheInputs)
{
    const std::vector<ConvertRequest> requests =
        planConversions(parse({"-d", "out", "pics/9lives.jpg", "b-c.png"}));
    ASSERT_EQ(requests.size(), 2u);
    // The input's folder is dropped and its extension replaced. The file name keeps its digit or
    // dash, while the array name is changed to a C identifier: "b-c.inc" holds "b_c".
    EXPECT_EQ(requests[0].outputPath, "out/9lives.inc");
    EXPECT_EQ(requests[0].arrayName, "pic_9lives");
    EXPECT_EQ(requests[1].outputPath, "out/b-c.inc");
    EXPECT_EQ(requests[1].arrayName, "b_c");
    EXPECT_TRUE(requests[1].severalInputs);

    // front() refers into a temporary vector, so the request is copied before that vector goes
    // away. With standard output there is no file name to use, and the array is named after the
    // input.
    const ConvertRequest toStdout = planConversions(parse({"-o", "-", "logo.png"})).front();
    EXPECT_EQ(toStdout.outputPath, "-");
    EXPECT_EQ(toStdout.arrayName, "logo");
    // The extension follows the format, .bin here instead of .inc.
    EXPECT_EQ(planConversions(parse({"--format", "bin", "logo.png"})).front().outputPath, "logo.bin");
}

TEST(Plan, TwoOutputsOnOneFileAreRefused)
{
    EXPECT_THAT(
        [] {
            // The inputs are different files, but both lose their folder and extension and end up
            // as out/a.inc. Writing them in turn would leave only the second.
            planConversions(parse({"-d", "out", "a.png", "sub/a.jpg"}));
        },
        ThrowsMessage<UsageError>(HasSubstr("out/a.inc: the include file of a.png and the include file of "
                                            "sub/a.jpg would both be written here")));
    EXPECT_THAT(
        [] {
            // A single input can clash with itself when its include file and its BMP file get the
            // same name.
            planConversions(parse({"-o", "x.inc", "-b", "x.inc", "a.png"}));
        },
        ThrowsMessage<UsageError>(HasSubstr("the include file and the BMP file of a.png")));
}

// Outputs that are one file through a link are one file: a dangling link
// names the file a write creates, a hard link the file it shares.
TEST(Plan, OutputsThatAreOneFileThroughALinkAreRefused)
{
    const TempDir dir;
    std::filesystem::create_directory(dir.path() / "o");
    // The target is relative to the link's folder, so o/x.inc leads to o/y.inc, which does not
    // exist yet. The planned names o/x.inc and o/y.inc differ as text, and only following the link
    // shows that they meet.
    std::filesystem::create_symlink("y.inc", dir.path() / "o" / "x.inc");
    EXPECT_THAT(
        [&] {
            planConversions(parse({"-d", dir.file("o"), "a/x.png", "b/y.png"}));
        },
        ThrowsMessage<UsageError>(HasSubstr("would both be written here")));
    // A hard link needs an existing file, so one is written first. Neither name points to the
    // other here; both stand for the same file.
    writeFile(dir.file("h.inc"), std::string_view("old"));
    std::filesystem::create_hard_link(dir.file("h.inc"), dir.file("h.bmp"));
    EXPECT_THAT(
        [&] {
            planConversions(parse({"-o", dir.file("h.inc"), "-b", dir.file("h.bmp"), "in.png"}));
        },
        ThrowsMessage<UsageError>(HasSubstr("the include file and the BMP file of in.png")));
}

TEST(Plan, ThePageConvertsItsOneFileOnly)
{
    // The input named in the options is accepted because it equals the open file, passed as the
    // second argument.
    EXPECT_EQ(planOpenFileConversion(parse({"-t", "1,2,3", "a.png"}), "a.png").settings.thresholds,
              (Thresholds{1, 2, 3}));
    struct Refusal {
        std::vector<std::string> args;
        const char* message;
    };
    // The last two rows mark the limits of that rule: another name is refused, and so is the right
    // name given twice.
    for (const Refusal& refusal :
         std::vector<Refusal>{{{"-p", "a.png"}, "-p: the page shows the picture"},
                              {{"--help"}, "--help and --version are the command line's"},
                              {{"--decode", "a.inc"}, "--decode: the page reads no include files back"},
                              {{"b.png"}, "the page converts the one file it has open, a.png"},
                              {{"a.png", "a.png"}, "the page converts the one file it has open"}}) {
        EXPECT_THAT([&] { planOpenFileConversion(parse(refusal.args), "a.png"); },
                    ThrowsMessage<UsageError>(HasSubstr(refusal.message)))
            << refusal.args[0];
    }
}

// White, light grey (150), dark grey (100), black: one byte of codes 0, 1,
// 2, 3 from the lowest bits up, 0 + 4 + 32 + 192 = 228.
class Job : public testing::Test {
protected:
    // With the default thresholds 191, 127, 63 the grey 150 falls between the first two and
    // becomes code 1, and 100 falls between the last two and becomes code 2.
    void SetUp() override
    {
        const testpics::TestImage four = testpics::imageFromRgba8(
            4, 1, {{255, 255, 255, 255}, {150, 150, 150, 255}, {100, 100, 100, 255}, {0, 0, 0, 255}});
        writeFile(path, testpics::bmpFile(four, {}));
    }
    // Must stay above `path`, whose initialiser uses it: members are initialised in the order of
    // declaration. Each test gets a new fixture and so its own folder.
    TempDir dir;
    std::string path = dir.file("four.bmp");
};

TEST_F(Job, RunsARequestIntoBytesInMemory)
{
    const ConvertRequest request = planConversions(parse({"-o", "-", "--name", "four", path})).front();
    const JobResult job = runJob(request);
    EXPECT_TRUE(job.report.ok);
    EXPECT_EQ(job.report.err, "");
    ASSERT_TRUE(job.output);
    // The path goes into the first line just as the request holds it, so the expected text is
    // built around it.
    EXPECT_EQ(*job.output, "/*  Picture from " + path +
                               "  */\r\nconst char four[] = \r\n{ \r\n   4,     1,  /* dx, dy */\r\n\r\n"
                               "/* Y   0 */228, \r\n };\r\n/*\r\n.+oM\r\n*/ \r\n\r\n");
    ASSERT_TRUE(job.grey);
    EXPECT_EQ(job.grey->width(), 4);
}

TEST_F(Job, SaysWhatTheCommandLineSays)
{
    ConvertRequest request = planConversions(parse({"--auto-thresholds", path})).front();
    // MatchesRegex compares the whole string, so the thresholds found must be the only thing
    // reported. They are written as a -t option that can be typed in again.
    EXPECT_THAT(runJob(request).report.err, testing::MatchesRegex("-t [0-9]+,[0-9]+,[0-9]+\n"));

    // A picture among icon files gets a note on -e and is converted.
    request.settings.entry = 2;
    // Switched off so that the thresholds line does not appear beside the note, which is compared
    // whole.
    request.settings.autoThresholds = false;
    const JobResult noted = runJob(request);
    EXPECT_TRUE(noted.report.ok);
    EXPECT_EQ(noted.report.err,
              "dorvi-convert: " + path +
                  ": not an icon file (its name does not end in .ico), so -e 2 is ignored.\n");

    request.input = dir.file("missing.png");
    const JobResult failed = runJob(request);
    EXPECT_FALSE(failed.report.ok);
    // A failed job carries neither picture nor output, so callers must look at `ok` or test these
    // before using them.
    EXPECT_FALSE(failed.grey);
    EXPECT_FALSE(failed.output);
    EXPECT_THAT(failed.report.err, HasSubstr("missing.png: File not found.\n"));
}

TEST_F(Job, TakesTheFittedPictureItIsGiven)
{
    const Picture white(3, 2, 0xFFFFFF);
    const ConvertRequest request = planConversions(parse({"--format", "bin", path})).front();
    // The picture given is 3 x 2 while the file holds 4 x 1, so the size bytes show which one was
    // used. The written return type makes the lambda hand back `white` itself, which outlives the
    // call, and not a copy.
    const JobResult job = runJob(request, [&](const ConvertRequest&) -> const Picture& { return white; });
    ASSERT_TRUE(job.output);
    // Two size bytes, then six white pixels of code 0, rounded up to two bytes. The length is
    // passed because the text contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(*job.output, std::string("\x03\x02\x00\x00", 4));
}

// The page builds its controls from this; the browser test reads it whole.
TEST(Description, NamesTheOptionsValuesPresetsAndFormats)
{
    // The argument is a ready piece of JSON that becomes the last member of the object, as the
    // final check on the closing brace shows.
    const std::string json = describeJson("\"results\":{}");
    EXPECT_THAT(json, HasSubstr("{\"long\":\"output\",\"short\":\"o\",\"value\":\"FILE\",\"help\":"));
    // Choices and defaults are JSON strings even where they are numbers, while the `levels` of a
    // preset is a bare number.
    EXPECT_THAT(json, HasSubstr("\"choices\":[\"1\",\"2\",\"4\",\"8\"],\"default\":\"2\"}"));
    EXPECT_THAT(json,
                HasSubstr("\"choices\":[\"none\",\"floyd-steinberg\",\"atkinson\",\"bayer4\",\"bayer8\"],"
                          "\"default\":\"none\"}"));
    EXPECT_THAT(json, HasSubstr("\"default\":\"191,127,63\"}"));
    EXPECT_THAT(json, HasSubstr("\"default\":\"128x160\"}"));
    EXPECT_THAT(json, HasSubstr("{\"name\":\"png-2bit\","));
    EXPECT_THAT(json, HasSubstr("\"frame\":\"800x480\",\"levels\":4,\"format\":\"png\"}"));
    EXPECT_THAT(json, HasSubstr("{\"name\":\"bin\",\"extension\":\".bin\",\"file\":\"binary file\","));
    // Help lines keep their breaks and quotes, escaped.
    EXPECT_THAT(json, HasSubstr("(one input only; \\\"-\\\" is standard output).\\u000aDefault:"));
    EXPECT_TRUE(json.ends_with(",\"results\":{}}"));
}

}  // namespace
