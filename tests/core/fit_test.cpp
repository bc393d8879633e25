#include "input/fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "convert/grey.h"
#include "input/byte_source.h"
#include "input/decode.h"
#include "support/bmp_file.h"
#include "support/case_names.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// GoogleTest finds this by argument-dependent lookup on FitSize, so it has to stand outside the
// unnamed namespace below.
void PrintTo(const FitSize& s, std::ostream* os)
{
    *os << s.width << " x " << s.height;
}

namespace {

struct FitCase {
    const char* what;
    int srcWidth;
    int srcHeight;
    FitSize expected;
};

TEST(FitSize, ShrinksIntoFrameKeepingRatio)
{
    // The side that overshoots the frame more is pinned to it and the other follows. For 900 x
    // 1000, filling the height would need 144 columns, so the width becomes 128 and the height 128
    // x 1000 / 900 = 142.2, rounded to 142.
    const std::vector<FitCase> cases = {
        {"landscape 4:3", 640, 480, {128, 96}},
        {"portrait 3:4", 480, 640, {120, 160}},
        {"wide 16:9", 1920, 1080, {128, 72}},
        {"square", 1024, 1024, {128, 128}},
        {"slightly narrow, height rule", 900, 1000, {128, 142}},
        {"just over in both sides", 140, 150, {128, 137}},
        {"frame ratio", 256, 320, {128, 160}},
        {"frame ratio, larger", 1280, 1600, {128, 160}},
        {"one column too wide", 129, 160, {128, 159}},
        {"one row too high", 128, 161, {127, 160}},
        {"fits, square", 100, 100, {100, 100}},
        {"fits exactly", 128, 160, {128, 160}},
        {"fits, tiny", 1, 1, {1, 1}},
        // 160 x 25 / 320 is exactly 12.5: halves go to the even neighbour.
        {"half goes down to even", 25, 320, {12, 160}},
        {"half 2.5 goes to 2", 5, 320, {2, 160}},
        {"half 7.5 goes up to 8", 15, 320, {8, 160}},
        // Single-precision 1/320 lies above 1/320, so 160 r is just above 0.5.
        {"single precision lifts 0.5", 1, 320, {1, 160}},
        {"needle to width 0", 1, 321, {0, 160}},
        {"needle 1 x 400", 1, 400, {0, 160}},
        // 128 / 256 is exactly 0.5, which goes to 0.
        {"flat 256 x 1", 256, 1, {128, 0}},
        {"flat 300 x 1", 300, 1, {128, 0}},
        {"width 0, fits", 0, 100, {0, 100}},
        {"width 0, too high", 0, 500, {0, 160}},
        {"height 0, fits", 100, 0, {100, 0}},
        {"height 0, too wide", 500, 0, {128, 0}},
        {"empty", 0, 0, {0, 0}},
        {"huge sides", 2000000000, 1000000000, {128, 64}},
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fitSize(c.srcWidth, c.srcHeight), c.expected)
            << c.what << ": " << c.srcWidth << " x " << c.srcHeight;
    }
}

// A picture whose pixel at (x, y) holds 100 x + y, so every drawn pixel tells
// where it came from.
Picture numbered(int width, int height)
{
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.setPixel(x, y, static_cast<TColor>(100 * x + y));
    return p;
}

TEST(DrawScaled, EqualSizeIsExactCopy)
{
    const Picture src = numbered(7, 5);
    // The fill lies far above the largest source value, 604, so a pixel left undrawn breaks the
    // comparison.
    Picture dst(7, 5, 0x123456u);
    drawScaled(src, dst);
    EXPECT_EQ(dst, src);
}

TEST(DrawScaled, DownScaleTakesPixelUnderTargetCentre)
{
    // 10 x 6 into 4 x 3: columns (2x+1)*10 div 8 = 1, 3, 6, 8; rows (2y+1)*6 div 6 = 1, 3, 5.
    const Picture src = numbered(10, 6);
    Picture dst(4, 3);
    drawScaled(src, dst);
    EXPECT_THAT(dst.pixels(), ElementsAre(101, 301, 601, 801,  //
                                          103, 303, 603, 803,  //
                                          105, 305, 605, 805));
}

TEST(DrawScaled, UpScaleRepeatsPixels)
{
    // 2 x 1 into 5 x 2: columns (2x+1)*2 div 10 = 0, 0, 1, 1, 1.
    const Picture src = numbered(2, 1);
    Picture dst(5, 2);
    drawScaled(src, dst);
    EXPECT_THAT(dst.pixels(), ElementsAreArray<TColor>({0, 0, 100, 100, 100, 0, 0, 100, 100, 100}));
}

TEST(DrawScaled, EmptySourceLeavesTargetWhite)
{
    // Starts black, so the white expected below has to come from drawScaled itself.
    Picture dst(3, 2, 0u);
    drawScaled(Picture(0, 4), dst);
    EXPECT_EQ(dst, Picture(3, 2, kWhite));
}

TEST(FitPicture, SizesAndFillsFromSource)
{
    Picture fit(128, 160, 0u);
    FitPicture(numbered(100, 100), fit);
    EXPECT_EQ(fit, numbered(100, 100));

    // 640 x 480 becomes 128 x 96: a step of 5 columns and 5 rows, centre at +2.
    FitPicture(numbered(640, 480), fit);
    ASSERT_EQ(fit.width(), 128);
    ASSERT_EQ(fit.height(), 96);
    EXPECT_EQ(fit.pixel(0, 0), 202u);
    EXPECT_EQ(fit.pixel(1, 0), 702u);
    // Column (2 x 127 + 1) x 640 div 256 = 637 and row (2 x 95 + 1) x 480 div 192 = 477 give 63700
    // + 477.
    EXPECT_EQ(fit.pixel(127, 95), 64177u);
}

TEST(FitPicture, FlatSourceGivesNoRows)
{
    // 128 x 1 / 300 is about 0.43 and rounds to 0 rows, while the width still fills the frame.
    Picture fit(128, 160);
    FitPicture(Picture(300, 1), fit);
    EXPECT_EQ(fit.width(), 128);
    EXPECT_EQ(fit.height(), 0);
    EXPECT_TRUE(fit.pixels().empty());
}

struct FrameCase {
    int srcWidth;
    int srcHeight;
    FitSize frame;
    FitSize expected;
};

TEST(FitFrame, TheWindowsRuleWithTheFramesOwnRatio)
{
    const FrameCase cases[] = {
        // The window's frame, as the window fits.
        {640, 480, {128, 160}, {128, 96}},
        {300, 600, {128, 160}, {80, 160}},
        {100, 100, {128, 160}, {100, 100}},
        // A square frame: the wider side fills it.
        {640, 480, {64, 64}, {64, 48}},
        {300, 600, {64, 64}, {32, 64}},
        {64, 64, {64, 64}, {64, 64}},
        // A wide frame: a portrait picture fills its height.
        {600, 800, {320, 240}, {180, 240}},
        // A picture that fits keeps its size; the largest frame.
        {100, 50, {128, 64}, {100, 50}},
        {5000, 100, {4096, 4096}, {4096, 82}},
        // A flat line keeps the frame's width and no rows.
        {300, 0, {200, 10}, {200, 0}},
    };
    for (const FrameCase& c : cases) {
        EXPECT_EQ(fitSize(c.srcWidth, c.srcHeight, c.frame), c.expected)
            << c.srcWidth << "x" << c.srcHeight << " into " << c.frame.width << "x" << c.frame.height;
    }
    EXPECT_EQ(fitSize(640, 480), fitSize(640, 480, kWindowFrame));
}

// ---- fit modes, turns and flips -----------------------------------------

// A picture whose pixels are the letters of `rows` (one string a row), each
// letter a colour of its own, and the letters back from a picture.
Picture lettered(const std::vector<std::string>& rows)
{
    Picture p(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            p.setPixel(x, y,
                       static_cast<TColor>(rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]));
    return p;
}
std::vector<std::string> lettersOf(const Picture& p)
{
    std::vector<std::string> rows;
    for (int y = 0; y < p.height(); ++y) {
        std::string row;
        for (int x = 0; x < p.width(); ++x) row += static_cast<char>(p.pixel(x, y) & 0xFF);
        rows.push_back(row);
    }
    return rows;
}

// The same picture through a decoder, as the command line reads files.
Picture fittedFromFile(const Picture& source, const FitOptions& options)
{
    std::vector<std::array<int, 4>> pixels;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const TColor c = source.pixel(x, y);
            pixels.push_back({static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                              static_cast<int>((c >> 16) & 0xFF), 255});
        }
    const testpics::Bytes bmp =
        testpics::bmpFile(testpics::imageFromRgba8(source.width(), source.height(), pixels), {});
    const MemorySource bytes(bmp);
    Picture fitted;
    FitPicture(*openPictureDecoder(bytes, "t.bmp"), fitted, options);
    return fitted;
}

FitOptions optionsOf(FitSize frame, FitMode mode, Orientation turn = {}, Anchor anchor = Anchor::Center)
{
    FitOptions o = frameOnly(frame);
    o.mode = mode;
    o.orientation = turn;
    o.anchor = anchor;
    return o;
}

struct ShapeCase {
    const char* name;
    std::vector<std::string> source;
    FitOptions options;
    std::vector<std::string> expected;
};
PRINT_CASE_BY_NAME(ShapeCase);

class FitShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(FitShapes, TakeTheSourcePixelsWorkedOutByHand)
{
    const ShapeCase& c = GetParam();
    Picture fitted;
    FitPicture(lettered(c.source), fitted, c.options);
    EXPECT_EQ(lettersOf(fitted), c.expected);
    EXPECT_EQ(lettersOf(fittedFromFile(lettered(c.source), c.options)), c.expected);
    EXPECT_EQ(fittedSize(static_cast<int>(c.source[0].size()), static_cast<int>(c.source.size()), c.options),
              (FitSize{fitted.width(), fitted.height()}));
}

const std::vector<std::string> kAbc = {"abc", "def"};
const FitSize kRoomy{100, 100};

// Turned clockwise, then mirrored: 90 puts the bottom-left corner top-left.
// Cover of 6 x 2 into 3 x 3 scales to 9 x 3 (ratio 3), keeps columns 3 to 5
// of it, source columns (2x + 1) 6 div 18 = 2, 3, 3, and rows 0, 1, 1.
// Contain of 2 x 1 into 6 x 4 enlarges to 6 x 3: columns (2x + 1) 2 div 12 =
// 0 0 0 1 1 1. Stretch of 3 x 1 into 2 x 2: columns (2x + 1) 3 div 4 = 0, 2.
const ShapeCase kShapes[] = {
    {"rotate 90", kAbc, optionsOf(kRoomy, FitMode::Shrink, {.rotate = 90}), {"da", "eb", "fc"}},
    {"rotate 180", kAbc, optionsOf(kRoomy, FitMode::Shrink, {.rotate = 180}), {"fed", "cba"}},
    {"rotate 270", kAbc, optionsOf(kRoomy, FitMode::Shrink, {.rotate = 270}), {"cf", "be", "ad"}},
    {"flip h", kAbc, optionsOf(kRoomy, FitMode::Shrink, {.flipH = true}), {"cba", "fed"}},
    {"flip v", kAbc, optionsOf(kRoomy, FitMode::Shrink, {.flipV = true}), {"def", "abc"}},
    {"rotate 90 then flip h",
     kAbc,
     optionsOf(kRoomy, FitMode::Shrink, {.rotate = 90, .flipH = true}),
     {"ad", "be", "cf"}},
    {"cover", {"abcdef", "ghijkl"}, optionsOf({3, 3}, FitMode::Cover), {"cdd", "ijj", "ijj"}},
    {"cover kept at the left",
     {"abcdef", "ghijkl"},
     optionsOf({3, 3}, FitMode::Cover, {}, Anchor::Left),
     {"abb", "ghh", "ghh"}},
    {"contain enlarges", {"ab"}, optionsOf({6, 4}, FitMode::Contain), {"aaabbb", "aaabbb", "aaabbb"}},
    {"shrink does not", {"ab"}, optionsOf({6, 4}, FitMode::Shrink), {"ab"}},
    {"stretch", {"abc"}, optionsOf({2, 2}, FitMode::Stretch), {"ac", "ac"}},
    {"none cut to the frame", {"abcd", "efgh", "ijkl"}, optionsOf({2, 2}, FitMode::None), {"bc", "fg"}},
    // Turned 90, 2 x 3 becomes 3 x 2 and fills a 6 x 4 frame as 6 x 4 by contain.
    {"rotate 90 and contain",
     {"ab", "cd", "ef"},
     optionsOf({6, 4}, FitMode::Contain, {.rotate = 90}),
     {"eeccaa", "eeccaa", "ffddbb", "ffddbb"}},
};
INSTANTIATE_TEST_SUITE_P(Options, FitShapes, testing::ValuesIn(kShapes), caseName);

// A 5 x 3 picture on an 8 x 4 canvas: three columns and a row to spare,
// an odd spare's extra column or row right and below.
TEST(Canvas, PlacesThePictureByAnchorAndOffset)
{
    GreyPicture black(5, 3, kBlackLevel);
    struct Case {
        const char* name;
        Offset at;
        std::vector<std::string> drawing;
    };
    const auto drawn = [](const GreyPicture& g) {
        std::vector<std::string> rows;
        for (int y = 0; y < g.height(); ++y) {
            std::string row;
            for (int x = 0; x < g.width(); ++x) row += ".+oM"[g.level(x, y)];
            rows.push_back(row);
        }
        return rows;
    };
    const std::pair<Anchor, Offset> anchors[] = {
        {Anchor::Center, {1, 0}},     {Anchor::TopLeft, {0, 0}}, {Anchor::Top, {1, 0}},
        {Anchor::TopRight, {3, 0}},   {Anchor::Left, {0, 0}},    {Anchor::Right, {3, 0}},
        {Anchor::BottomLeft, {0, 1}}, {Anchor::Bottom, {1, 1}},  {Anchor::BottomRight, {3, 1}}};
    for (const auto& [anchor, offset] : anchors)
        EXPECT_EQ(anchoredOffset({5, 3}, {8, 4}, anchor), offset) << static_cast<int>(anchor);
    EXPECT_EQ(drawn(placedOnCanvas(black, {8, 4}, {3, 1}, kWhiteLevel)),
              (std::vector<std::string>{"........", "...MMMMM", "...MMMMM", "...MMMMM"}));
    EXPECT_EQ(drawn(placedOnCanvas(black, {8, 4}, {1, 0}, kLightGreyLevel)),
              (std::vector<std::string>{"+MMMMM++", "+MMMMM++", "+MMMMM++", "++++++++"}));
    // What falls outside is cut.
    EXPECT_EQ(drawn(placedOnCanvas(black, {8, 4}, {-2, -1}, kWhiteLevel)),
              (std::vector<std::string>{"MMM.....", "MMM.....", "........", "........"}));
    EXPECT_EQ(drawn(placedOnCanvas(black, {4, 2}, {6, 0}, kWhiteLevel)),
              (std::vector<std::string>{"....", "...."}));
}

}  // namespace
