/*
 * Checks how colours become four grey values and how those are mirrored. greyLevel takes one
 * colour and three thresholds and gives an index into kGreyLevels; quantizeToGrey reduces a whole
 * picture into a GreyPicture, which colourPicture turns back into colours so that the pixels can
 * be compared. The parameterized tests draw their cases from the lists below them, and kStart
 * serves both the single colours and the whole pictures.
 */
#include "convert/grey.h"
#include "output/include_format.h"
#include "support/case_names.h"
#include "support/grey_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LevelCase {
    std::string name;
    TColor color;
    Thresholds thresholds;
    int value;  // the grey value of the level
};

// The thresholds are tried in this order, and the mean of the three channels has to be above one
// to pass it: 192 gives 255, 128 gives 170, 64 gives 85 and 63 gives 0.
constexpr Thresholds kStart{191, 127, 63};

PRINT_CASE_BY_NAME(LevelCase);

class GreyLevelTest : public testing::TestWithParam<LevelCase> {};

TEST_P(GreyLevelTest, GivesLevel)
{
    const LevelCase& c = GetParam();
    // Compares the grey value and not the index, so the cases do not depend on the order of
    // kGreyLevels.
    EXPECT_EQ(kGreyLevels[greyLevel(c.color, c.thresholds)].value, c.value);
}

// The three channels weigh the same: pure red and pure blue both have the mean 255 / 3 = 85, which
// passes only the bar at 63.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, GreyLevelTest,
    testing::Values(
        LevelCase{"b63_black", 0x003F3F3F, kStart, 0}, LevelCase{"b64_dark", 0x00404040, kStart, 85},
        LevelCase{"b127_dark", 0x007F7F7F, kStart, 85}, LevelCase{"b128_light", 0x00808080, kStart, 170},
        LevelCase{"b191_light", 0x00BFBFBF, kStart, 170}, LevelCase{"b192_white", 0x00C0C0C0, kStart, 255},
        // (64 + 64 + 63) / 3 = 63.67 is cut to 63.
        LevelCase{"mean_rounds_down", 0x003F4040, kStart, 0},
        LevelCase{"pure_red_is_85", 0x000000FF, kStart, 85},
        LevelCase{"pure_blue_is_85", 0x00FF0000, kStart, 85},
        LevelCase{"top_byte_ignored", 0xFF000000, kStart, 0},
        LevelCase{"invalid_colour_is_white", 0xFFFFFFFF, kStart, 255},
        // Threshold 0 at every bar: the test is strict, so black stays black.
        LevelCase{"black_all_bars_top", 0x00000000, Thresholds{0, 0, 0}, 0},
        LevelCase{"b1_all_bars_top", 0x00010101, Thresholds{0, 0, 0}, 255},
        LevelCase{"black_all_bars_bottom", 0x00000000, Thresholds{255, 255, 255}, 0},
        // Threshold 255 can never be passed.
        LevelCase{"white_all_bars_bottom", 0x00FFFFFF, Thresholds{255, 255, 255}, 0},
        LevelCase{"white_e1_at_0", 0x00FFFFFF, Thresholds{255, 127, 63}, 170},
        LevelCase{"b1_e3_at_255", 0x00010101, Thresholds{191, 127, 0}, 85},
        LevelCase{"black_e3_at_255", 0x00000000, Thresholds{191, 127, 0}, 0},
        // E1 at 200 (threshold 55) is tested first and shadows E2 and E3.
        LevelCase{"crossed_b56", 0x00383838, Thresholds{55, 127, 63}, 255},
        LevelCase{"crossed_b55", 0x00373737, Thresholds{55, 127, 63}, 0},
        LevelCase{"crossed_b200", 0x00C8C8C8, Thresholds{55, 127, 63}, 255},
        // E3 above E2: a pixel between them takes E3's level, not E2's.
        LevelCase{"e3_above_e2", 0x00505050, Thresholds{191, 155, 63}, 85}),
    caseName);

struct SizeCase {
    std::string name;
    int width;
    int height;
};

PRINT_CASE_BY_NAME(SizeCase);

class GreyConvertSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(GreyConvertSizeTest, TakesSizeOfSourceAndWritesEveryPixel)
{
    const SizeCase& c = GetParam();
    // A bright source, so that white left by the resize could not pass as a result.
    const Picture fit(c.width, c.height, 0x00808080);
    // The target starts with a size that none of the cases has, so keeping it would fail. The
    // source's 128 is above 127, hence the level 170, which is 0xAA in each channel.
    GreyPicture grey(7, 3, kBlackLevel);
    quantizeToGrey(fit, grey, kStart);
    EXPECT_EQ(grey.width(), c.width);
    EXPECT_EQ(grey.height(), c.height);
    EXPECT_EQ(colourPicture(grey).pixels(),
              Picture::Pixels(static_cast<std::size_t>(c.width * c.height), 0x00AAAAAA));
}

INSTANTIATE_TEST_SUITE_P(Sizes, GreyConvertSizeTest,
                         testing::Values(SizeCase{"one_wide", 1, 5}, SizeCase{"one_high", 5, 1},
                                         SizeCase{"empty", 0, 0}, SizeCase{"full_frame", 128, 160}),
                         caseName);

TEST(GreyConvert, MapsEachPixelAtItsPlace)
{
    Picture fit(3, 2);
    // The two rows give different levels, so swapped rows would show. The last pixel has the mean
    // 191 / 3, cut to 63, and turns black.
    const TColor source[2][3] = {{0x00000000, 0x00404040, 0x00808080}, {0x00C0C0C0, 0x000000FF, 0x003F4040}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) fit.setPixel(x, y, source[y][x]);
    }
    GreyPicture grey;
    quantizeToGrey(fit, grey, kStart);
    EXPECT_EQ(colourPicture(grey).pixels(),
              (Picture::Pixels{0x00000000, 0x00555555, 0x00AAAAAA, 0x00FFFFFF, 0x00555555, 0x00000000}));
}

TEST(InvertLevels, MirrorsEachLevelAndTwiceIsTheIdentity)
{
    // Brightest to darkest, drawn as . + o M in turn. Mirroring makes 255 - v of each value v, so
    // 170 and 85 change places, as do 255 and 0.
    GreyPicture grey = greyPictureOf(brightness(4, {255, 170, 85, 0}));
    invertLevels(grey);
    EXPECT_EQ(drawingText(grey, "/"), "Mo+./");
    invertLevels(grey);
    EXPECT_EQ(drawingText(grey, "/"), ".+oM/");
}

}  // namespace
